/*
 * Builds library entries from two origins and answers questions about them the same way for both.
 * fromJson() reads one built-in catalogue object, while remote() checks a downloadable item and
 * copies its texts for one language. From then on remoteItem alone picks the branch: when it is
 * set, stored texts are shown as they are and paint and luma key come from the item.
 */
#include "LibraryEffect.h"

#include "l10n/AppLocalizations.h"
#include "model/JsonFields.h"
#include "model/LibraryPaint.h"

#include <QRegularExpression>

namespace brivon {

namespace {

const QString testCardId = QStringLiteral("testcard");

}  // namespace

bool isSafeRemoteId(const QString& id) {
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+/[A-Za-z0-9_-]+$"));
    return safe.match(id).hasMatch();
}

QString LibraryEffect::displayName(const AppLocalizations& l10n) const {
    if (isRemote()) return name;
    // A lookup that hands back the id itself counts as having no translation, so the stored name
    // is shown.
    const QString translated = l10n.libraryEffectName(id);
    return translated != id ? translated : name;
}

QString LibraryEffect::displayCategory(const AppLocalizations& l10n) const {
    if (isRemote()) return category;
    const QString translated = l10n.libraryCategory(categoryId);
    return translated != categoryId ? translated : category;
}

PaintSourcePtr LibraryEffect::paint() const {
    if (remoteItem) return remoteItem->paint;
    return AssetVideoPaint::make(file);
}

bool LibraryEffect::lumaKey() const {
    if (remoteItem) return remoteItem->lumaKey;
    return id != testCardId;
}

LibraryEffect LibraryEffect::fromJson(const Json& json) {
    const JsonFields fields(json, "efeito da biblioteca");
    LibraryEffect effect;
    effect.id = fields.string("id");
    effect.name = fields.string("name");
    effect.category = fields.string("category");
    // Without a categoryId the category text doubles as the lookup key, so displayCategory() shows
    // its translation or the text itself.
    effect.categoryId = fields.optionalString("categoryId").value_or(effect.category);
    effect.file = fields.string("file");
    effect.poster = fields.string("poster");
    effect.duration = fields.millisecondsOr("durationMs", defaultDuration);
    return effect;
}

std::optional<LibraryEffect> LibraryEffect::remote(const LibraryItemPtr& item, const LibraryCollectionPtr& collection,
                                                   const QString& language) {
    // Everything dereferenced below is checked here, and paint() later relies on the item having a
    // paint.
    if (!item || !item->paint || !collection || !isSafeRemoteId(item->id())) return std::nullopt;
    LibraryEffect effect;
    effect.remoteItem = item;
    effect.collection = collection;
    effect.id = item->id();
    effect.name = item->name(language);
    effect.categoryId = QStringLiteral("collection:") + collection->id;
    effect.category = collection->name(language);
    effect.file = item->paint->path();
    // An id "a/b" gives "collections/a/b.jpg".
    effect.poster = QStringLiteral("collections/") + effect.id + QStringLiteral(".jpg");
    effect.duration = item->duration.value_or(defaultDuration);
    return effect;
}

}  // namespace brivon
