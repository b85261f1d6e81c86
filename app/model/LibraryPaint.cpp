/*
 * Names library items and checks their ids, then maps each item to a file path and to the image or
 * video paint that reads it. The constructor refuses a malformed id, so path() and resolved() can
 * build on the id without checking it again.
 */
#include "LibraryPaint.h"

#include "FormatError.h"

namespace brivon {

namespace {

bool isIdPart(QStringView part) {
    const auto allowed = [](QChar c, bool first) {
        const char16_t u = c.unicode();
        // A hyphen may not come first: "a-1" passes, "-a" does not.
        return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || (!first && u == u'-');
    };
    if (part.isEmpty()) return false;
    for (qsizetype i = 0; i < part.size(); ++i)
        if (!allowed(part[i], i == 0)) return false;
    return true;
}

}  // namespace

QString libraryKindName(LibraryKind kind) {
    return kind == LibraryKind::image ? QStringLiteral("image") : QStringLiteral("video");
}

std::optional<LibraryKind> libraryKindByName(const QString& name) {
    if (name == QLatin1String("video")) return LibraryKind::video;
    if (name == QLatin1String("image")) return LibraryKind::image;
    return std::nullopt;
}

LibraryPaint::LibraryPaint(QString id, LibraryKind kind) : PaintSource(paintKind), id(std::move(id)), libraryKind(kind) {
    // The parameter has been moved from by now, so the check and the message must read the member
    // through this->id.
    if (!isValidId(this->id)) throw FormatError(QStringLiteral("Id de coleção inválido: ") + this->id);
}

bool LibraryPaint::isValidId(const QString& id) {
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    if (slash < 0) return false;
    // Splitting at the first slash is enough: in "a/b/c" the second part is "b/c", and isIdPart
    // refuses its slash.
    return isIdPart(QStringView(id).left(slash)) && isIdPart(QStringView(id).mid(slash + 1));
}

QString LibraryPaint::path() const {
    return QStringLiteral("collections/") + id +
           (libraryKind == LibraryKind::image ? QStringLiteral(".png") : QStringLiteral(".mp4"));
}

PaintSourcePtr LibraryPaint::resolved() const {
    if (libraryKind == LibraryKind::image) return ImagePaint::make(path());
    return VideoPaint::make(path());
}

}  // namespace brivon
