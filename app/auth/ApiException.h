#pragma once

#include <QString>

#include <stdexcept>

namespace brivon {

// A failure of the product API: the HTTP status (0 when no answer came), the answer's code (else
// "NETWORK" or "HTTP_" and the status) and its message (else "Erro " and the status). Its text is
// "<code>: <message>".
class ApiException : public std::runtime_error {
public:
    ApiException(int statusCode, QString code, QString message);

    int statusCode() const { return statusCode_; }
    const QString& code() const { return code_; }
    const QString& message() const { return message_; }

private:
    int statusCode_;
    QString code_;
    QString message_;
};

}  // namespace brivon
