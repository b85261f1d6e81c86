/*
 * Keeps the media index in memory and mirrors it to the index file, while hashing, copying and
 * folder counting run on worker threads. An import hashes its source, joins or opens the in-flight
 * entry for that content, places the file, and only then records, saves and announces the item. A
 * clean-up gathers the ids named by scenes, unreadable documents, holds and running imports, and
 * removes the other items. A migration is a chain of imports under one hold, ending in a scene
 * with rewritten paths.
 */
#include "MediaLibrary.h"

#include "BackgroundTask.h"
#include "FileOps.h"
#include "MediaStoreNotifier.h"
#include "RegularFile.h"
#include "ScenePaths.h"
#include "model/FormatError.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace brivon {

const state::Provider<std::shared_ptr<MediaLibrary>> mediaLibraryProvider{
    "mediaLibrary", [](state::Ref& ref) {
        return std::make_shared<MediaLibrary>(requireMediaStore(ref.watch(mediaStoreProvider)));
    }};

namespace {

const QString libraryPrefix = QStringLiteral("library/");
// The index holds a few hundred bytes per item; anything near this is not an index.
constexpr qint64 maxIndexBytes = 256LL << 20;

// The same bytes give the same id whatever the file is called. Of the 64 lower-case digits the
// first 32 are kept, the form MediaItem::isValidId accepts.
QString contentId(const QString& path) {
    const std::unique_ptr<QFile> file = fileops::openRegularFile(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(file.get()))
        throw FileError(QStringLiteral("[library] falha ao ler %1: %2").arg(path, file->errorString()), FailureKind::FileUnreadable,
                        QFileInfo(path).fileName());
    return QString::fromLatin1(hash.result().toHex().left(32));
}

// Puts the source's content at the target, unless a file of the same length is already there.
void placeFile(const QString& source, const QString& target, qint64 size, bool move) {
    const QFileInfo existing(target);
    // The target's name comes from the content's hash, so an equal length is taken as equal
    // content without reading it again. A leftover of another length is replaced.
    if (existing.isFile() && existing.size() == size) {
        if (move) fileops::removeFile(source);
        return;
    }
    if (move) {
        // Across volumes a rename is refused; the copy then goes the safe way.
        if (fileops::renameReplacing(source, target)) return;
        // The source is removed only after the copy has returned, so a copy that throws leaves it
        // in place.
        fileops::copyAtomically(source, target);
        fileops::removeFile(source);
    } else {
        fileops::copyAtomically(source, target);
    }
}

// The item id a "library/" path names: its file name up to the first dot.
QString libraryIdOf(const QString& path) {
    // The caller must have checked the prefix, since it is cut off by length alone. Cutting at the
    // first dot makes "library/ab12.mp4" and "library/ab12.mp4.thumb.jpg" both give "ab12".
    const QString file = path.mid(libraryPrefix.size());
    const qsizetype dot = file.indexOf(u'.');
    return dot < 0 ? file : file.left(dot);
}

template <class T>
QFuture<T> attempt(const std::function<QFuture<T>()>& body) {
    // A throw from the body's synchronous part becomes a failed future, so callers handle failures
    // in one place.
    try {
        return body();
    } catch (...) {
        return failedFuture<T>();
    }
}

}  // namespace

// The state of one migration, shared by its chain of continuations: `next` is the index of the
// path to try next, `rewrites` maps an old scene path to its library path, and `sources` lists the
// absolute files copied.
struct MediaLibrary::Migration {
    ScenePtr scene;
    QStringList paths;
    qsizetype next = 0;
    std::map<QString, QString> rewrites;
    std::vector<QString> sources;
    // Each copy joins it as its import ends, before the migration moves on.
    std::shared_ptr<MediaHold> hold;
};

MediaLibrary::MediaLibrary(std::shared_ptr<const MediaStore> store) : store_(std::move(store)) {}

MediaLibrary::~MediaLibrary() = default;

QString MediaLibrary::indexFile() const {
    return store_->root() + QStringLiteral("/library/index.json");
}

std::vector<MediaItem> MediaLibrary::items() const {
    // Sorting a copy leaves the insertion order alone, and lets removeUnused walk the result while
    // remove erases from items_. Items with equal times keep their insertion order.
    std::vector<MediaItem> sorted = items_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const MediaItem& a, const MediaItem& b) { return a.added > b.added; });
    return sorted;
}

// All of it happens before the call returns, which is why the other methods call it without
// waiting for the future. Listeners are told even when the index was absent or damaged.
QFuture<void> MediaLibrary::load() {
    if (loaded_) return finishedFuture();
    // Set first, so that a damaged index is not read again.
    loaded_ = true;
    try {
        const QString file = indexFile();
        if (QFileInfo(file).isFile()) {
            const Json json = decodeJson(fileops::readFile(file, maxIndexBytes));
            if (!json.is_array()) throw FormatError(QStringLiteral("o índice não é uma lista"));
            for (const Json& entry : json) {
                // The inner try confines a bad entry to itself; the outer one ends the reading. If
                // an id occurs twice, put keeps the later entry in the earlier one's place.
                try {
                    put(MediaItem::fromJson(entry));
                } catch (const std::exception& error) {
                    qWarning().noquote() << QStringLiteral("[library] entrada do índice descartada: ") + QString::fromUtf8(error.what());
                }
            }
        }
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("[library] índice: ") + QString::fromUtf8(error.what());
    }
    notify();
    return finishedFuture();
}

// Hashing comes first because the id decides everything after it: whether the content is already
// on its way, already stored, or new. A hashing failure reaches the caller before anything is
// recorded in inFlight_.
QFuture<MediaItem> MediaLibrary::import(const QString& sourcePath, ImportOptions options) {
    load();
    return runInBackground([sourcePath] { return contentId(sourcePath); })
        .then(&context_,
              [this, sourcePath, options](const QString& id) -> QFuture<MediaItem> {
                  // A future takes one continuation only, so each caller gets a promise of its
                  // own; the same content already on its way in shares that copy and that entry.
                  auto promise = std::make_shared<QPromise<MediaItem>>();
                  promise->start();
                  if (auto running = inFlight_.find(id); running != inFlight_.end()) {
                      // Only a joining caller's source is noted for removal, since importNew deals
                      // with the first caller's own. A name given by a joining caller is not used:
                      // it receives the first caller's item.
                      running->second.push_back({promise, options.move ? sourcePath : QString(), options.hold});
                      return promise->future();
                  }
                  // Recorded before anyone can see the result, so a later import of this content
                  // never joins a finished one.
                  inFlight_[id].push_back({promise, QString(), options.hold});
                  auto settle = [this, id](QFuture<MediaItem> work) {
                      // The list is taken out and the entry erased before any promise finishes, so
                      // code that reacts to the result by importing the same content starts
                      // afresh. Each waiter has its own try, so an error while deleting one
                      // caller's source fails that caller alone.
                      const std::vector<Waiter> waiters = std::move(inFlight_[id]);
                      inFlight_.erase(id);
                      for (const Waiter& waiter : waiters) {
                          try {
                              const MediaItem item = work.result();
                              if (!waiter.moved.isEmpty() && QFileInfo::exists(waiter.moved))
                                  fileops::removeFile(waiter.moved);
                              // The id has already left inFlight_, so from here the hold is what
                              // keeps a clean-up off the item; it must join before the caller sees
                              // the result.
                              if (waiter.hold) waiter.hold->add(item.id);
                              waiter.promise->addResult(item);
                          } catch (...) {
                              waiter.promise->setException(std::current_exception());
                          }
                          waiter.promise->finish();
                      }
                  };
                  QFuture<MediaItem> work;
                  try {
                      work = importNew(id, sourcePath, options);
                  } catch (...) {
                      // importNew can throw before it returns a future. Without settling here the
                      // entry would stay in inFlight_, and later imports of this content would
                      // join it and wait forever.
                      settle(failedFuture<MediaItem>());
                      return promise->future();
                  }
                  // settle takes the future itself rather than its value, so it also runs when the
                  // work failed and passes the exception to the waiters.
                  auto settled = work.then(&context_, settle);
                  Q_UNUSED(settled);
                  return promise->future();
              })
        .unwrap();
}

QFuture<MediaItem> MediaLibrary::importNew(const QString& id, const QString& source, const ImportOptions& options) {
    QString ext = lowerExtension(source);
    // An extension outside the allowed form, such as ".tar~", is dropped and the file is stored
    // under its bare id. The kind is still judged from the source's path.
    if (!MediaItem::isValidExtension(ext)) ext.clear();

    auto stored = std::find_if(items_.begin(), items_.end(), [&](const MediaItem& item) { return item.id == id; });
    // An entry counts as a hit only while its file exists; it then keeps its old name and time. If
    // the file is gone, the import goes on and put replaces the entry.
    if (stored != items_.end()) {
        const std::optional<QString> file = store_->resolve(stored->path());
        if (file && QFileInfo(*file).isFile()) {
            if (options.move) fileops::removeFile(source);
            return finishedFuture(MediaItem(*stored));
        }
    }

    // The size is read before the worker starts, because a move takes the source away. placeFile
    // compares it with any file already at the target.
    const MediaItem item{.id = id,
                         .ext = ext,
                         .name = options.name.value_or(cleanName(source)),
                         .size = QFileInfo(source).size(),
                         .kind = mediaKindOf(source),
                         .added = QDateTime::currentDateTime()};
    const std::optional<QString> target = store_->resolve(item.path());
    if (!target) throw MediaLibraryError(QStringLiteral("[library] a pasta da biblioteca leva para fora da raiz de mídia"));
    const QString folder = store_->root() + QStringLiteral("/library");
    // The worker gets copies of plain values and never touches the library object, whose state
    // belongs to the UI thread.
    return runInBackground([source, target = *target, folder, size = item.size, move = options.move] {
               fileops::makeFolder(folder);
               placeFile(source, target, size, move);
           })
        .then(&context_, [this, item] {
            // Reached only once the file is in place, so the saved index does not name a file
            // still being copied. Listeners are called last and find the item both in memory and
            // on disk.
            put(item);
            save();
            notify();
            return item;
        });
}

// Runs wholly within the call and returns a finished future, which removeUnused relies on. The
// sidecar names are appended to the full file name, as in "<id>.mp4.thumb.jpg".
QFuture<void> MediaLibrary::remove(const MediaItem& item) {
    return attempt<void>([&] {
        load();
        std::erase_if(items_, [&](const MediaItem& i) { return i.id == item.id; });
        // A path that fails the gate names no file of ours.
        if (const std::optional<QString> file = store_->resolve(item.path())) {
            fileops::removeFile(*file);
            fileops::removeFile(*file + QStringLiteral(".peaks.json"));
            fileops::removeFile(*file + QStringLiteral(".thumb.jpg"));
        }
        save();
        notify();
        return finishedFuture();
    });
}

QFuture<qint64> MediaLibrary::totalBytes() {
    load();
    qint64 total = 0;
    for (const MediaItem& item : items_) total += item.size;
    return finishedFuture(total);
}

QFuture<qint64> MediaLibrary::folderBytes() const {
    const QString folder = store_->root() + QStringLiteral("/library");
    const QString index = indexFile();
    // Only strings are captured, so the count does not depend on the library staying alive. The
    // iterator's paths start with `folder`, spelled as in `index`, so comparing text is enough to
    // leave the index out.
    return runInBackground([folder, index] {
        qint64 total = 0;
        QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QFileInfo file = files.nextFileInfo();
            if (file.filePath() != index) total += file.size();
        }
        return total;
    });
}

std::shared_ptr<MediaHold> MediaLibrary::hold(const ScenePtr& scene) {
    // Paths outside the library are ignored. Without a scene the hold starts empty and fills as
    // imports given it finish.
    std::set<QString> ids;
    if (scene)
        for (const QString& path : mediaPathsOf(*scene))
            if (path.startsWith(libraryPrefix)) ids.insert(libraryIdOf(path));
    return holds_->hold(std::move(ids));
}

QFuture<CleanResult> MediaLibrary::cleanUnused(ScenesInUse inUse) {
    return cleanUnusedListing([inUse = std::move(inUse)] { return finishedFuture(inUse); });
}

QFuture<CleanResult> MediaLibrary::cleanUnusedListing(const std::function<QFuture<ScenesInUse>()>& listScenes) {
    return attempt<CleanResult>([&] {
        // Opened before the listing starts: work that ends while it reads still counts.
        const std::shared_ptr<MediaHolds::Watch> watch = holds_->watch();
        // The held ids are read after the listing ends, and the captured watch stays open until
        // then. Suppose the listing reads a project, then a migration saves it and releases its
        // hold: the scene read lacks the new paths, but the watch still reports the ids.
        return listScenes().then(&context_, [this, watch](const ScenesInUse& inUse) { return removeUnused(inUse, watch->ids()); });
    });
}

CleanResult MediaLibrary::removeUnused(const ScenesInUse& inUse, const std::set<QString>& held) {
    load();
    // Checked before any removal: an unread project might name any item, so one gap stops the
    // whole clean-up.
    if (!inUse.complete) throw MediaLibraryError(QStringLiteral("[library] limpeza cancelada: há projetos que não puderam ser lidos"));
    std::set<QString> used = held;
    // Stored or found, but not yet handed to whoever imports it.
    for (const auto& [id, waiters] : inFlight_) used.insert(id);
    for (const ScenePtr& scene : inUse.scenes)
        for (const QString& path : mediaPathsOf(*scene))
            if (path.startsWith(libraryPrefix)) used.insert(libraryIdOf(path));
    // These documents cannot be parsed for paths, so their raw bytes are searched for each id.
    // This can keep an item too many, for instance one named only in unrelated text.
    for (const QByteArray& document : inUse.unreadableDocuments)
        for (const MediaItem& item : items_)
            if (document.contains(item.id.toLatin1())) used.insert(item.id);

    CleanResult result;
    for (const MediaItem& item : items()) {
        if (used.contains(item.id)) continue;
        QFuture<void> removed = remove(item);
        // Waiting also rethrows a failed removal, which ends the clean-up before that item is
        // counted.
        removed.waitForFinished();  // already finished: removal runs here
        ++result.removed;
        result.bytes += item.size;
    }
    return result;
}

QFuture<MigratedScene> MediaLibrary::migrateScene(ScenePtr scene, QString projectId) {
    // The closing slash matters for what follows: the prefix for "p1" does not match paths of a
    // project "p12". The scene must not be null.
    const QString prefix = QStringLiteral("projects/") + projectId + QStringLiteral("/media/");
    auto migration = std::make_shared<Migration>();
    migration->scene = scene;
    // Taken before the gate and the first copy, so each copy has a hold to join when its import
    // ends.
    migration->hold = holds_->hold();
    for (const QString& path : mediaPathsOf(*scene))
        if (path.startsWith(prefix)) migration->paths.append(path);
    if (!migrationGate_) return migrateNext(migration);
    return migrationGate_().then(&context_, [this, migration] { return migrateNext(migration); }).unwrap();
}

// Imports one path at a time: it starts an import and returns a future whose continuation calls it
// again. `next` moves on before the import, so no path is tried twice. With three paths of which
// the second is missing, the first call takes index 0, the second skips 1 and takes 2, and the
// third leaves the loop and builds the result.
QFuture<MigratedScene> MediaLibrary::migrateNext(std::shared_ptr<Migration> migration) {
    while (migration->next < migration->paths.size()) {
        const QString path = migration->paths[migration->next++];
        const std::optional<QString> file = store_->resolve(path);
        if (!file || !QFileInfo(*file).isFile()) continue;
        return import(*file, {.move = false, .name = cleanName(path), .hold = migration->hold})
            .then(&context_,
                  [this, migration, path, file = *file](const MediaItem& item) {
                      migration->rewrites[path] = item.path();
                      migration->sources.push_back(file);
                      return migrateNext(migration);
                  })
            .unwrap();
    }
    // With no copy made, the original scene object is returned, so a caller can tell by identity
    // that there is nothing to save.
    if (migration->rewrites.empty()) return finishedFuture(MigratedScene{migration->scene, {}, migration->hold});
    ScenePtr rewritten = withMediaPaths(migration->scene, [&](const QString& path) -> std::optional<QString> {
        auto found = migration->rewrites.find(path);
        if (found == migration->rewrites.end()) return std::nullopt;
        return found->second;
    });
    return finishedFuture(MigratedScene{rewritten, migration->sources, migration->hold});
}

QFuture<void> MediaLibrary::removeMigratedSources(const MigratedScene& migrated) {
    return attempt<void>([&] {
        for (const QString& source : migrated.sources) fileops::removeFile(source);
        return finishedFuture();
    });
}

void MediaLibrary::put(MediaItem item) {
    auto same = std::find_if(items_.begin(), items_.end(), [&](const MediaItem& i) { return i.id == item.id; });
    if (same != items_.end())
        *same = std::move(item);
    else
        items_.push_back(std::move(item));
}

// Rewrites the whole index, newest first, so after a restart that becomes the insertion order. The
// folder is made first because a removal can save before any import has created it.
void MediaLibrary::save() {
    Json list = Json::array();
    for (const MediaItem& item : items()) list.push_back(item.toJson());
    fileops::makeFolder(store_->root() + QStringLiteral("/library"));
    fileops::writeAtomically(indexFile(), encodeJson(list));
}

void MediaLibrary::notify() {
    // A listener may add or drop listeners, or destroy the library. The loop therefore walks a
    // copy and checks `alive` before each call without touching a member. A listener dropped
    // during the round is still called in it.
    std::weak_ptr<int> alive = alive_;
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) {
        if (alive.expired()) return;
        listener();
    }
}

state::Subscription MediaLibrary::addListener(std::function<void()> listener) {
    const std::uint64_t id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    // The subscription may outlive the library; the weak pointer then turns cancelling into a
    // no-op. Ids come from a rising counter, so cancelling cannot hit a later listener.
    std::weak_ptr<int> alive = alive_;
    return state::Subscription([this, alive, id] {
        if (alive.expired()) return;
        std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
    });
}

// "a/1700000000000-Beach.MP4" loses four characters for the extension, then the digits and dash,
// leaving "Beach". "123-x.png" gives "123-x", as three digits are too few for a time stamp.
QString MediaLibrary::cleanName(const QString& path) {
    static const QRegularExpression timeStamp(QStringLiteral("^[0-9]{10,}-"));
    QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const QString ext = lowerExtension(name);
    if (!ext.isEmpty()) name.chop(ext.size());
    return name.remove(timeStamp);
}

}  // namespace brivon
