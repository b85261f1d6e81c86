#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace brivon {

// A library file the server answered with another status than 200.
class LibraryHttpError : public std::runtime_error {
public:
    LibraryHttpError(int status, const QString& url)
        : std::runtime_error("HTTP " + std::to_string(status)), status_(status), url_(url) {}
    int status() const { return status_; }
    const QString& url() const { return url_; }

private:
    int status_;
    QString url_;
};

}  // namespace brivon
