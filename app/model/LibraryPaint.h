#pragma once

#include "PaintSource.h"

#include <optional>

namespace brivon {

enum class LibraryKind { video, image };

QString libraryKindName(LibraryKind kind);
std::optional<LibraryKind> libraryKindByName(const QString& name);

// An item of the downloadable content library: a collection id and an item id joined by "/".
class LibraryPaint final : public PaintSource {
public:
    static constexpr PaintKind paintKind = PaintKind::library;

    // Raises FormatError "Id de coleção inválido: <id>" for an id that isValidId refuses.
    explicit LibraryPaint(QString id, LibraryKind kind = LibraryKind::video);
    static std::shared_ptr<const LibraryPaint> make(QString id, LibraryKind kind = LibraryKind::video) {
        return std::make_shared<const LibraryPaint>(std::move(id), kind);
    }

    // Lower-case letters, digits and hyphens on both sides of one "/", each side starting with a
    // letter or digit; the whole text must match.
    static bool isValidId(const QString& id);

    // The item's file relative to the media root: "collections/<id>.mp4" or ".png".
    QString path() const;
    // The file paint it stands for: a VideoPaint or an ImagePaint of path().
    PaintSourcePtr resolved() const;

    const QString id;
    const LibraryKind libraryKind;
};

}  // namespace brivon
