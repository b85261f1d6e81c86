/*
 * Turns a catalogue document into immutable collections and items, with three grades of failure. A
 * checked field of the wrong type throws and ends the whole reading, a broken rule drops just the
 * item or collection, and an unsuitable version gives no catalogue. The reading runs from document
 * to collection to item. Type checks come before the rules that may discard something, so the
 * order of the steps matters.
 */
#include "LibraryCatalogJson.h"

#include "CompareVersions.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace brivon {

namespace {

// Nothing in the readers catches this, so one bad value ends the whole document. Being noreturn,
// it lets callers go on as if the type were right.
[[noreturn]] void wrongType(const QString& key) {
    throw LibraryCatalogFormatError(("[biblioteca] tipo inválido em \"" + key + "\"").toStdString());
}

// A missing key reads as undefined; an explicit null is treated the same, so neither is a type
// error.
bool absent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

std::optional<QString> optionalText(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (absent(value)) return std::nullopt;
    if (!value.isString()) wrongType(key);
    return value.toString();
}

QJsonArray optionalArray(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (absent(value)) return {};
    if (!value.isArray()) wrongType(key);
    return value.toArray();
}

std::optional<double> optionalNumber(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (absent(value)) return std::nullopt;
    if (!value.isDouble()) wrongType(key);
    return value.toDouble();
}

// Language code → text; entries whose value is not a text are dropped.
QMap<QString, QString> catalogueNames(const QJsonObject& object) {
    const QJsonValue value = object.value(QStringLiteral("name"));
    if (absent(value)) return {};
    if (!value.isObject()) wrongType(QStringLiteral("name"));
    QMap<QString, QString> names;
    const QJsonObject entries = value.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it.value().isString()) names.insert(it.key(), it.value().toString());
    return names;
}

// Only a text value that matches counts; anything else is a failed rule.
std::optional<QString> matchingText(const QJsonObject& object, const QString& key, const QRegularExpression& pattern) {
    const QJsonValue value = object.value(key);
    // Unlike optionalText this does not throw: a number under the key gives none, just as a text
    // that fails the pattern does.
    if (!value.isString() || !pattern.match(value.toString()).hasMatch()) return std::nullopt;
    return value.toString();
}

const QRegularExpression& collectionIdPattern() {
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9-]*$"));
    return pattern;
}

// A value that is not a text throws through optionalText, but a text that is no readable date only
// leaves the collection undated.
std::optional<QDateTime> publication(const QJsonObject& object) {
    const std::optional<QString> text = optionalText(object, QStringLiteral("publishedAt"));
    if (!text) return std::nullopt;
    QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!at.isValid()) {
        // Second attempt, as a plain date, which stands for the start of that day in local time.
        const QDate day = QDate::fromString(*text, Qt::ISODate);
        if (day.isValid()) at = day.startOfDay();
    }
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}

std::vector<FeaturedWindow> featuredWindows(const QJsonObject& object) {
    // Two digits each are required: "12-20" matches and gives 12 and 20, "1-6" does not.
    static const QRegularExpression monthDay(QStringLiteral("^(\\d\\d)-(\\d\\d)$"));
    std::vector<FeaturedWindow> windows;
    for (const QJsonValue& entry : optionalArray(object, QStringLiteral("featured"))) {
        // A value that is not a text reads as an empty one, which does not match.
        const QJsonObject window = entry.toObject();
        const QRegularExpressionMatch from = monthDay.match(window.value(QStringLiteral("from")).toString());
        const QRegularExpressionMatch to = monthDay.match(window.value(QStringLiteral("to")).toString());
        // A window needs both ends; one unreadable end drops this window and keeps the others.
        if (!from.hasMatch() || !to.hasMatch()) continue;
        windows.push_back(FeaturedWindow{.fromMonth = from.captured(1).toInt(),
                                         .fromDay = from.captured(2).toInt(),
                                         .toMonth = to.captured(1).toInt(),
                                         .toDay = to.captured(2).toInt()});
    }
    return windows;
}

LibraryItemPtr readItem(const QJsonObject& object, const QString& collectionId) {
    // Every type is checked before a rule may skip the item, so a wrong type is never hidden.
    const QJsonValue idValue = object.value(QStringLiteral("id"));
    const QJsonValue fileValue = object.value(QStringLiteral("file"));
    const QJsonValue shaValue = object.value(QStringLiteral("sha256"));
    const std::optional<double> durationMs = optionalNumber(object, QStringLiteral("durationMs"));
    const std::optional<double> bytes = optionalNumber(object, QStringLiteral("bytes"));
    const QMap<QString, QString> names = catalogueNames(object);

    const QString id = idValue.toString();
    // The id must lie under its collection: in collection "stars", "stars/blue" passes this prefix
    // test and "moon/blue" drops the item.
    if (!idValue.isString() || !LibraryPaint::isValidId(id) || !id.startsWith(collectionId + u'/')) return nullptr;
    if (!fileValue.isString() || !isSafeLibraryFile(fileValue.toString())) return nullptr;
    // A SHA-256 digest in hexadecimal has 64 characters; any other length drops the item. The
    // stored digest is lower-cased, so later comparisons need one case only.
    if (!shaValue.isString() || shaValue.toString().size() != 64) return nullptr;
    const QJsonValue posterValue = object.value(QStringLiteral("poster"));
    // Only the exact text "image" makes an image; a missing or different kind becomes a video.
    const bool image = object.value(QStringLiteral("kind")).toString() == QLatin1String("image");
    LibraryItem item{.paint = LibraryPaint::make(id, image ? LibraryKind::image : LibraryKind::video),
                     .names = names,
                     .file = fileValue.toString(),
                     .poster = std::nullopt,
                     .sha256 = shaValue.toString().toLower(),
                     .bytes = bytes ? static_cast<qint64>(*bytes) : 0,
                     .duration = std::nullopt,
                     .lumaKey = object.value(QStringLiteral("lumaKey")) == QJsonValue(true)};
    // The poster is optional, so an unsuitable path leaves the item without one instead of
    // dropping it.
    if (posterValue.isString() && isSafeLibraryFile(posterValue.toString())) item.poster = posterValue.toString();
    // Fractions of a millisecond are cut off before the conversion: 1500.7 becomes 1500 ms.
    if (durationMs) item.duration = std::chrono::duration_cast<Duration>(std::chrono::milliseconds(static_cast<qint64>(*durationMs)));
    return std::make_shared<const LibraryItem>(std::move(item));
}

// Reads everything, items included, before looking at whether the id is valid, so a type error
// inside a collection that will be dropped still throws.
LibraryCollectionPtr readCollection(const QJsonObject& object) {
    const QMap<QString, QString> names = catalogueNames(object);
    const std::optional<QDateTime> publishedAt = publication(object);
    const std::vector<FeaturedWindow> featured = featuredWindows(object);
    const QJsonArray effects = optionalArray(object, QStringLiteral("effects"));
    const std::optional<QString> id = matchingText(object, QStringLiteral("id"), collectionIdPattern());
    std::vector<LibraryItemPtr> items;
    for (const QJsonValue& entry : effects) {
        if (!entry.isObject()) continue;
        // A missing id is passed on as an empty text just so the items' types get checked; the
        // items read that way are discarded below.
        if (LibraryItemPtr item = readItem(entry.toObject(), id.value_or(QString()))) items.push_back(std::move(item));
    }
    // Without a valid id the collection is left out, and the caller goes on with the next one.
    if (!id) return nullptr;
    return std::make_shared<const LibraryCollection>(
        LibraryCollection{.id = *id, .names = names, .items = std::move(items), .publishedAt = publishedAt, .featured = featured});
}

}  // namespace

bool isSafeLibraryFile(const QString& path) {
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9-]*/[A-Za-z0-9][A-Za-z0-9._-]*$"));
    // The pattern admits dots inside the file name, so "stars/a..b" matches it and only this
    // second test refuses it.
    return pattern.match(path).hasMatch() && !path.contains(QLatin1String(".."));
}

std::optional<LibraryCatalog> libraryCatalogFromJson(const QJsonObject& document, const std::optional<QString>& appVersion) {
    const std::optional<QString> minApp = optionalText(document, QStringLiteral("minApp"));
    const QJsonArray entries = optionalArray(document, QStringLiteral("collections"));
    LibraryCatalog catalog{.collections = {}, .minApp = minApp};
    // Entries that are not objects are skipped silently; wrong types inside an object throw.
    for (const QJsonValue& entry : entries) {
        if (!entry.isObject()) continue;
        if (LibraryCollectionPtr collection = readCollection(entry.toObject())) catalog.collections.push_back(std::move(collection));
    }
    // Checked after the collections are read, so a wrong type throws even in a document whose
    // version would be rejected. The number 2 is required; the text "2" does not equal it.
    if (document.value(QStringLiteral("version")) != QJsonValue(2)) return std::nullopt;
    // Application 1.9 is refused a catalogue with minApp 1.10, while an equal version is accepted.
    // If either version is unknown the test is skipped.
    if (minApp && appVersion && compareVersions(*appVersion, *minApp) < 0) return std::nullopt;
    return catalog;
}

}  // namespace brivon
