#pragma once

#include <QString>

#include <stdexcept>

namespace brivon {

// A downloaded library file whose digest or size is not the catalogue's.
class LibraryIntegrityException : public std::runtime_error {
public:
    explicit LibraryIntegrityException(const QString& itemId)
        : std::runtime_error(("Arquivo corrompido: " + itemId).toStdString()), itemId_(itemId) {}
    const QString& itemId() const { return itemId_; }

private:
    QString itemId_;
};

}  // namespace brivon
