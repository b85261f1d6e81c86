#pragma once

#include "library/LibraryCollection.h"
#include "library/LibraryItem.h"
#include "model/Duration.h"
#include "model/Json.h"
#include "model/PaintSource.h"

#include <QString>

#include <memory>
#include <optional>

namespace brivon {

class AppLocalizations;

// One entry of the effect library: a built-in looping video of the application's assets, or a
// downloadable item of the remote catalogue. Immutable.
struct LibraryEffect {
    static constexpr Duration defaultDuration = std::chrono::seconds(8);

    // Both absent for a built-in effect.
    LibraryItemPtr remoteItem;
    LibraryCollectionPtr collection;
    // Built-in: the catalogue id; remote: "<collection>/<item>".
    QString id;
    QString name;
    // Remote: "collection:<collection id>".
    QString categoryId;
    QString category;
    // Built-in: an asset path; remote: the item's media path.
    QString file;
    // Built-in: an asset path; remote: "collections/<id>.jpg" under the media root.
    QString poster;
    Duration duration = defaultDuration;

    bool isRemote() const { return remoteItem != nullptr; }
    // Built-in: the catalogue's translation when it has one, else the stored text.
    QString displayName(const AppLocalizations& l10n) const;
    QString displayCategory(const AppLocalizations& l10n) const;
    // Remote: the item's library paint; built-in: an asset video of `file`.
    PaintSourcePtr paint() const;
    // Remote: as the catalogue says; built-in: every effect but the test card.
    bool lumaKey() const;
    bool isImage() const { return remoteItem && remoteItem->isImage(); }

    // One object of the built-in catalogue; JsonTypeError for a missing required key or a value
    // of another type.
    static LibraryEffect fromJson(const Json& json);
    // The entry of a remote item in that language; none for an id that does not name exactly one
    // file below its collection.
    static std::optional<LibraryEffect> remote(const LibraryItemPtr& item, const LibraryCollectionPtr& collection,
                                               const QString& language);
};

using LibraryEffectPtr = std::shared_ptr<const LibraryEffect>;
using LibraryEffects = std::vector<LibraryEffectPtr>;

// An id of the remote catalogue that may name files: two segments of [A-Za-z0-9_-]+ joined by
// exactly one "/".
bool isSafeRemoteId(const QString& id);

}  // namespace brivon
