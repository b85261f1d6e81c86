/*
 * Reads one announcement from JSON, writes it back, and derives from it a cache file name and a
 * link that may be opened. Reading checks types alone; whether the id and version can form a file
 * name, or the link is a web address, is decided when imageFileName or openableLink is called. The
 * picture's path comes in through withImage and is left out of the JSON.
 */
#include "Announcement.h"

namespace brivon {

namespace {

// A missing key and a null both give no value, while an empty text stays a value; any other type
// throws with the key in the message.
std::optional<QString> optionalField(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString()) throw AnnouncementFormatError(("[avisos] tipo inválido em \"" + key + "\"").toStdString());
    return value.toString();
}

bool namesAFile(const QString& part) {
    // The test for two dots is broad: a harmless "1..2" is refused too, and the announcement then
    // has no cache file name.
    return !part.contains(u'/') && !part.contains(u'\\') && !part.contains(QLatin1String(".."));
}

}  // namespace

Announcement Announcement::fromJson(const QJsonObject& object) {
    const QJsonValue id = object.value(QStringLiteral("id"));
    if (!id.isString()) throw AnnouncementFormatError("[avisos] aviso sem \"id\" de texto");
    return Announcement{.id = id.toString(),
                        .title = optionalField(object, QStringLiteral("title")),
                        .body = optionalField(object, QStringLiteral("body")),
                        .cta = optionalField(object, QStringLiteral("cta")),
                        .linkUrl = optionalField(object, QStringLiteral("linkUrl")),
                        .imageUrl = optionalField(object, QStringLiteral("imageUrl")),
                        .imageVersion = optionalField(object, QStringLiteral("imageVersion")),
                        .imagePath = std::nullopt};
}

QJsonObject Announcement::toJson() const {
    QJsonObject object{{QStringLiteral("id"), id}};
    const std::pair<const char*, const std::optional<QString>*> fields[] = {
        {"title", &title}, {"body", &body}, {"cta", &cta}, {"linkUrl", &linkUrl}, {"imageUrl", &imageUrl}, {"imageVersion", &imageVersion}};
    // The first star reaches the optional, the second its text, so a field without a value leaves
    // no key instead of a null.
    for (const auto& [key, value] : fields)
        if (*value) object.insert(QLatin1String(key), **value);
    return object;
}

Announcement Announcement::withImage(std::optional<QString> path) const {
    Announcement copy = *this;
    copy.imagePath = std::move(path);
    return copy;
}

std::optional<QString> Announcement::imageFileName() const {
    if (!imageUrl || !imageVersion || !namesAFile(id) || !namesAFile(*imageVersion)) return std::nullopt;
    return id + u'-' + *imageVersion + QStringLiteral(".img");
}

std::optional<QUrl> Announcement::openableLink() const {
    if (!linkUrl) return std::nullopt;
    // Strict parsing refuses malformed addresses instead of repairing them; a relative link fails
    // below for want of a host.
    const QUrl url(*linkUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}

}  // namespace brivon
