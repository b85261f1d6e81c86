#pragma once

#include "MediaHold.h"
#include "MediaHolds.h"
#include "MediaItem.h"
#include "MediaStore.h"
#include "model/Scene.h"
#include "state/Provider.h"
#include "state/Subscription.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace brivon {

// A library operation that cannot go on (a clean-up that could not see every project).
class MediaLibraryError : public std::runtime_error {
public:
    explicit MediaLibraryError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// What a clean-up must keep: the scenes of the projects, and the raw documents of projects that
// exist but do not load (every library id named anywhere in them is kept). `complete` is false
// when some document could not even be read; then nothing may be removed.
struct ScenesInUse {
    std::vector<ScenePtr> scenes;
    std::vector<QByteArray> unreadableDocuments;
    bool complete = true;
};

struct CleanResult {
    int removed = 0;
    qint64 bytes = 0;
};

// A scene whose project media now have copies in the library. The sources are removed only once
// the rewritten scene is saved, so a failed save leaves every reference valid.
struct MigratedScene {
    ScenePtr scene;
    // Absolute files that were copied; empty when nothing moved.
    std::vector<QString> sources;
    // Keeps the copies out of a clean-up until the rewritten scene is saved; release it then, or
    // once the save failed.
    std::shared_ptr<MediaHold> hold;
};

struct MediaImportOptions {
    // The source is removed once the library holds its content.
    bool move = false;
    // The name shown; else the source's base name without a leading time stamp.
    std::optional<QString> name;
    // The item joins this hold before the import's future finishes.
    std::shared_ptr<MediaHold> hold;
};

// The shared, content-addressed store of imported media under "library/": each file is stored
// once, named by the SHA-256 of its bytes, with an index of names, kinds, sizes and import
// times. One per UI engine; its state lives on the UI thread and the heavy file work (hashing,
// copying) runs on worker threads. Listeners hear every load, import and removal.
class MediaLibrary {
public:
    explicit MediaLibrary(std::shared_ptr<const MediaStore> store);
    MediaLibrary(const MediaLibrary&) = delete;
    MediaLibrary& operator=(const MediaLibrary&) = delete;
    ~MediaLibrary();

    const MediaStore& store() const { return *store_; }

    // Every item, newest `added` first.
    std::vector<MediaItem> items() const;
    bool isLoaded() const { return loaded_; }

    // Reads "library/index.json" once per run. A damaged index is logged and the entries read
    // so far stay; an entry with a malformed id or extension is dropped.
    QFuture<void> load();

    using ImportOptions = MediaImportOptions;
    // Brings a file into the library, or finds the item that already holds its content.
    QFuture<MediaItem> import(const QString& sourcePath, ImportOptions options = {});

    // Forgets the item and deletes its file with its thumbnail and peaks sidecars.
    QFuture<void> remove(const MediaItem& item);

    // The recorded sizes of every item.
    QFuture<qint64> totalBytes();
    // The bytes of every file in the library's folder but its index, counted on a worker thread:
    // media a station downloaded from a desk is there without being indexed.
    QFuture<qint64> folderBytes() const;

    // Keeps the library items the scene names, and those that imports given this hold bring, out
    // of every clean-up until the hold is released or goes.
    std::shared_ptr<MediaHold> hold(const ScenePtr& scene = nullptr);

    // Removes every item that none of the scenes `listScenes` finds references, that no hold
    // keeps (held when the clean-up began or since) and that no import is bringing in;
    // MediaLibraryError when some project document could not be read at all.
    QFuture<CleanResult> cleanUnusedListing(const std::function<QFuture<ScenesInUse>()>& listScenes);
    // The same with scenes listed already.
    QFuture<CleanResult> cleanUnused(ScenesInUse inUse);

    // Copies the media the scene keeps under that project's own folder ("projects/<id>/media/")
    // into the library and rewrites those paths; the same scene object when nothing moved.
    // Other projects' paths and missing files stay as they are.
    QFuture<MigratedScene> migrateScene(ScenePtr scene, QString projectId);
    // Deletes the migrated sources; call once the rewritten scene is saved.
    QFuture<void> removeMigratedSources(const MigratedScene& migrated);
    // Each migration waits for the future `gate` gives it (its own) before it copies anything;
    // without a gate it goes on at once. Tests hold migrations with it.
    void setMigrationGate(std::function<QFuture<void>()> gate) { migrationGate_ = std::move(gate); }

    state::Subscription addListener(std::function<void()> listener);

    // The base name without extension, a leading "<10 or more digits>-" removed.
    static QString cleanName(const QString& path);

private:
    struct Migration;

    QFuture<MediaItem> importNew(const QString& id, const QString& source, const ImportOptions& options);
    QFuture<MigratedScene> migrateNext(std::shared_ptr<Migration> migration);
    CleanResult removeUnused(const ScenesInUse& inUse, const std::set<QString>& held);
    // Stores the item under its id: in place of an entry with that id, else last.
    void put(MediaItem item);
    void save();
    void notify();
    QString indexFile() const;

    std::shared_ptr<const MediaStore> store_;
    // By id, in insertion order.
    std::vector<MediaItem> items_;
    bool loaded_ = false;
    // The callers waiting for each import in flight, by content id; a joining caller's source to
    // delete when it asked for a move.
    struct Waiter {
        std::shared_ptr<QPromise<MediaItem>> promise;
        QString moved;
        std::shared_ptr<MediaHold> hold;
    };
    std::map<QString, std::vector<Waiter>> inFlight_;
    std::shared_ptr<MediaHolds> holds_ = std::make_shared<MediaHolds>();
    std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners_;
    std::uint64_t nextListener_ = 1;
    std::function<QFuture<void>()> migrationGate_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Continuations of worker results run on this object's (the UI) thread, and die with it.
    QObject context_;
};

// The engine's library, built over its media store (MediaStoreNotReady before init).
extern const state::Provider<std::shared_ptr<MediaLibrary>> mediaLibraryProvider;

}  // namespace brivon
