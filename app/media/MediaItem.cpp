/*
 * Checks a library item's id and extension and converts the item to and from its JSON entry in the
 * index. Reading checks both before they can become part of a path and throws on a bad one, while
 * a bad kind or time falls back to a default so that the item survives.
 */
#include "MediaItem.h"

#include "model/IsoDateTime.h"
#include "model/FormatError.h"
#include "model/JsonFields.h"

#include <QRegularExpression>

namespace brivon {

bool MediaItem::isValidId(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(id).hasMatch();
}

bool MediaItem::isValidExtension(const QString& ext) {
    static const QRegularExpression pattern(QStringLiteral("^(\\.[a-z0-9_-]{1,16})?$"));
    return pattern.match(ext).hasMatch();
}

Json MediaItem::toJson() const {
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["ext"] = ext.toStdString();
    json["name"] = name.toStdString();
    json["size"] = size;
    json["kind"] = mediaKindName(kind).toStdString();
    json["added"] = isoLocalText(added).toStdString();
    return json;
}

MediaItem MediaItem::fromJson(const Json& json) {
    const JsonFields fields(json, "item da biblioteca");
    MediaItem item;
    item.id = fields.string("id");
    if (!isValidId(item.id)) throw FormatError(QStringLiteral("[library] id inválido no índice: ") + item.id);
    item.ext = fields.optionalString("ext").value_or(QString());
    if (!isValidExtension(item.ext))
        throw FormatError(QStringLiteral("[library] extensão inválida no índice: ") + item.ext);
    item.name = fields.optionalString("name").value_or(QString());
    item.size = fields.optionalTruncated("size").value_or(0);
    const Json* kind = fields.find("kind");
    // Unlike a name of the wrong type, a kind that is no string or an unknown word does not throw:
    // the item is read as an image.
    item.kind = kind && kind->is_string()
                    ? mediaKindByName(QString::fromStdString(kind->get<std::string>())).value_or(MediaKind::image)
                    : MediaKind::image;
    const Json* added = fields.find("added");
    std::optional<QDateTime> time;
    if (added && added->is_string()) time = parseIsoDateTime(QString::fromStdString(added->get<std::string>()));
    // An item without a readable time gets the epoch, which puts it behind anything imported after
    // 1970 when sorted newest first.
    item.added = time.value_or(QDateTime::fromMSecsSinceEpoch(0).toLocalTime());
    return item;
}

}  // namespace brivon
