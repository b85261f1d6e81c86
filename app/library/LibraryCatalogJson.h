#pragma once

#include "LibraryCatalog.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace brivon {

// A catalogue document with a value of the wrong type: the whole document is unreadable.
class LibraryCatalogFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a catalogue document. None when it is rejected (a "version" other than 2, or a "minApp"
// above `appVersion` when that is known); collections and items that break their own rules are
// left out. Throws LibraryCatalogFormatError for a value of the wrong type.
std::optional<LibraryCatalog> libraryCatalogFromJson(const QJsonObject& document, const std::optional<QString>& appVersion);

// One folder of lower-case letters, digits and hyphens, then one file name, without "..".
bool isSafeLibraryFile(const QString& path);

}  // namespace brivon
