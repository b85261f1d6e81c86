#pragma once

#include <QString>

#include <stdexcept>

namespace brivon {

// A document or record that cannot be read or built: an unknown paint, an invalid library id,
// a too new document.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

}  // namespace brivon
