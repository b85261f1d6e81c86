/*
 * Runs MediaLibrary against real files in a temporary folder: import, load, removal, clean-up and
 * the migration of a scene's media. The tests await the library's futures and then compare up to
 * three views of the outcome: the returned item, the files on disk and library/index.json. Stored
 * files are named by a hash of their content, so expected paths can be worked out from the bytes a
 * test writes. The last test goes through the state container, where the library can be read only
 * after the store's init() has been awaited.
 */
#include "MediaTestSupport.h"

#include "l10n/L10n.h"
#include "media/FileOps.h"
#include "media/MediaStoreNotifier.h"
#include "media/ScenePaths.h"
#include "model/Json.h"
#include "state/Container.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace brivon::testing {
namespace {

// Works out the expected id without the library: the first 32 of the 64 hex digits of the SHA-256,
// in lower case.
QString idOf(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32));
}

// GoogleTest builds a new fixture for each test, so the root, the index and the library start
// empty every time.
class MediaLibraryTest : public ::testing::Test {
protected:
    // Waits for the import to end. A failure inside the future comes out here as an exception,
    // which EXPECT_THROW relies on.
    MediaItem import(const QString& source, MediaImportOptions options = {}) {
        return await(library->import(source, std::move(options)));
    }
    // Reads the file rather than library->items(), so a check on it proves what was written to
    // disk, not what is held in memory.
    Json index() const { return decodeJson(media.read("library/index.json")); }

    // Must stay above library: members are initialised in order, and the library's initialiser
    // calls media.store(). Destruction runs the other way, so the fixture lets go of the library
    // before the folder is deleted.
    MediaRoot media;
    std::shared_ptr<MediaLibrary> library = std::make_shared<MediaLibrary>(media.store());
};

TEST_F(MediaLibraryTest, StoresContentOnceUnderItsHash) {
    // One name covers several rules: the 13 digits and the dash are cut from the item's name, the
    // extension is left off it, and .MP4 is stored as .mp4.
    const QString source = media.write(media.outside() + "/1700000000000-Beach.MP4", "waves");
    const MediaItem item = import(source);
    EXPECT_EQ(item.id, idOf("waves"));
    EXPECT_EQ(item.path(), "library/" + idOf("waves") + ".mp4");
    EXPECT_EQ(item.name, "Beach");
    EXPECT_EQ(item.kind, MediaKind::video);
    EXPECT_EQ(item.size, 5);
    EXPECT_EQ(media.read(item.path()), "waves");
    EXPECT_TRUE(QFileInfo::exists(source)) << "a copy keeps its source";
    ASSERT_EQ(index().size(), 1u);
    EXPECT_EQ(MediaItem::fromJson(index()[0]), item);

    // Same length, other bytes: a second import that copied would overwrite them.
    media.write(item.path(), "WAVES");
    const QString moved = media.write(media.outside() + "/other.mov", "waves");
    EXPECT_EQ(import(moved, {.move = true}), item) << "identical content under another extension keeps the stored item";
    EXPECT_FALSE(QFileInfo::exists(moved)) << "move deletes the source even when nothing is copied";
    EXPECT_EQ(media.read(item.path()), "WAVES");
    EXPECT_EQ(index().size(), 1u);
    // Neither the copying import nor the one that copied nothing may leave a .part file beside the
    // stored one.
    EXPECT_FALSE(media.exists(item.path() + ".part"));
}

TEST_F(MediaLibraryTest, AnEntryWhoseFileIsGoneIsImportedAfresh) {
    const MediaItem first = import(media.write(media.outside() + "/a.png", "pixels"), {.name = QString("first")});
    // Deletes the file behind the library's back. The index entry remains, and must not be enough
    // to count the content as present.
    QFile::remove(media.path(first.path()));
    const MediaItem second = import(media.write(media.outside() + "/b.png", "pixels"), {.name = QString("second")});
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.name, "second");
    EXPECT_EQ(media.read(second.path()), "pixels");
    // The new item takes the place of the stale one with the same id, so the list holds one entry
    // and not two.
    EXPECT_EQ(library->items(), std::vector<MediaItem>{second});
}

TEST_F(MediaLibraryTest, ParallelImportsOfOneContentShareOneCopy) {
    const QString a = media.write(media.outside() + "/a.wav", "tone");
    const QString b = media.write(media.outside() + "/b.wav", "tone");
    // Both imports are started before either is awaited, so they may overlap. Whichever one does
    // the copying, both must report the same item, and b must go because its import asked for a
    // move.
    QFuture<MediaItem> first = library->import(a);
    QFuture<MediaItem> second = library->import(b, {.move = true});
    EXPECT_EQ(await(first), await(second));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(index().size(), 1u);
}

TEST_F(MediaLibraryTest, ImportFailuresReachTheCaller) {
    // A source that cannot be read gives FileError, while a destination that is refused gives
    // MediaLibraryError, so callers can tell them apart.
    EXPECT_THROW(import(media.outside() + "/missing.png"), FileError);
    // A "library" that leads out of the media root takes nothing in.
    QDir().mkpath(media.outside() + "/elsewhere");
    // QFile::link does not replace an existing entry, so this also needs the failed import above
    // to have left no library folder behind.
    ASSERT_TRUE(QFile::link(media.outside() + "/elsewhere", media.path("library")));
    EXPECT_THROW(import(media.write(media.outside() + "/c.png", "c")), MediaLibraryError);
    EXPECT_TRUE(QDir(media.outside() + "/elsewhere").isEmpty());
}

TEST_F(MediaLibraryTest, CleansNamesAndTellsKindsByExtension) {
    // A prefix of 13 digits is cut but one of three digits stays. Only the last extension goes, so
    // archive.tar.gz keeps .tar, and a name that is nothing but a dot and letters is kept whole.
    const std::pair<QString, QString> names[] = {
        {"/x/1700000000000-beach.mp4", "beach"}, {"/x/123-beach.mp4", "123-beach"},
        {"/x/archive.tar.gz", "archive.tar"},    {"/x/.hidden", ".hidden"}};
    for (const auto& [path, name] : names) EXPECT_EQ(MediaLibrary::cleanName(path), name) << path.toStdString();
    // Image is the fallback: .aif is not among the known audio extensions and a name without
    // extension has nothing to go by. Case is ignored, and a dot in a folder name does not count.
    const std::pair<QString, MediaKind> kinds[] = {{"CLIP.MOV", MediaKind::video}, {"photo.heic", MediaKind::image},
                                                   {"tone.aif", MediaKind::image}, {"tone.aiff", MediaKind::audio},
                                                   {"noext", MediaKind::image},    {"dir.mp4/file", MediaKind::image}};
    for (const auto& [path, kind] : kinds) EXPECT_EQ(mediaKindOf(path), kind) << path.toStdString();
}

TEST_F(MediaLibraryTest, IndexEntriesTakeDefaultsAndMalformedOnesAreDropped) {
    const QString id = idOf("a");
    const QString other = idOf("b");
    // Two of the five entries are valid. The one with the bad ext has the same id as the valid one
    // after it, so dropping the first must not take the second along.
    media.write("library/index.json", QStringLiteral(R"([
        {"id": "%1", "ext": ".png", "size": 12.9, "added": "yesterday"},
        {"id": "../../outside/secret", "ext": ".png"},
        {"id": "%2", "ext": "/../../x"},
        {"id": "%2", "ext": ".jpg", "name": "kept", "kind": "video", "added": "2024-03-05T10:20:30.123"},
        {"ext": ".png"}
    ])").arg(id, other).toUtf8());
    await(library->load());
    const std::vector<MediaItem> items = library->items();
    ASSERT_EQ(items.size(), 2u);
    // The order is not that of the file: the entry dated 2024 comes before the one whose date fell
    // back to the epoch.
    EXPECT_EQ(items[0].id, other);
    EXPECT_EQ(items[0].kind, MediaKind::video);
    // The text has no time zone and is read as local time, which is also what this QDateTime
    // constructor uses.
    EXPECT_EQ(items[0].added, QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30, 123)));
    // The fraction of 12.9 is cut off, not rounded up, and a date that cannot be parsed becomes
    // the epoch. Fields absent from the entry keep MediaItem's defaults.
    EXPECT_EQ(items[1], (MediaItem{.id = id, .ext = ".png", .size = 12, .added = QDateTime::fromMSecsSinceEpoch(0)}));
    // No media file exists in this test, so the total comes from the sizes in the index: 12 plus
    // nothing for the entry without a size.
    EXPECT_EQ(await(library->totalBytes()), 12);
}

TEST_F(MediaLibraryTest, RemoveDeletesTheFileAndItsPictureSidecars) {
    const MediaItem item = import(media.write(media.outside() + "/song.mp3", "la"));
    // Sidecars append to the full stored name, extension included. The .signals file shares that
    // prefix and must survive, so removal may not delete by prefix.
    for (const char* sidecar : {".peaks.json", ".thumb.jpg", ".signals"}) media.write(item.path() + sidecar, "x");
    await(library->remove(item));
    EXPECT_FALSE(media.exists(item.path()));
    EXPECT_FALSE(media.exists(item.path() + ".peaks.json"));
    EXPECT_FALSE(media.exists(item.path() + ".thumb.jpg"));
    EXPECT_TRUE(media.exists(item.path() + ".signals"));
    EXPECT_TRUE(library->items().empty());
    // Removing the last item writes an empty array; the index file itself stays.
    EXPECT_EQ(index(), Json::array());

    const QString secret = media.write(media.outside() + "/secret", "keep");
    // Put below library/, this id would lead up two folders and into outside/secret. The call must
    // end without an exception and without touching that file.
    await(library->remove(MediaItem{.id = "../../outside/secret"}));
    EXPECT_TRUE(QFileInfo::exists(secret));
}

TEST_F(MediaLibraryTest, CleanUnusedKeepsWhatAnyProjectMayUse) {
    const MediaItem used = import(media.write(media.outside() + "/used.png", "used"));
    const MediaItem named = import(media.write(media.outside() + "/named.png", "named"));
    // The content must differ from the other two, or all would share an id. Its 7 bytes are what
    // the clean-up reports as freed.
    const MediaItem unused = import(media.write(media.outside() + "/unused.png", "unused!"));
    const ScenePtr scene = Scene::defaultScene()->copyWith({.mappings = std::vector{layerShowing("l1", ImagePaint::make(used.path()))}});

    // The refusal is an exception and not a result with removed at 0, so a caller has to handle
    // it.
    EXPECT_THROW(await(library->cleanUnused({.scenes = {}, .complete = false})), MediaLibraryError);
    EXPECT_EQ(library->items().size(), 3u) << "a project that could not be read at all keeps everything";

    // The document lacks its closing quote and brace, so it cannot be parsed as JSON. The file it
    // names is kept because its name is found in the raw bytes.
    const CleanResult result =
        await(library->cleanUnused({.scenes = {scene}, .unreadableDocuments = {"{\"broken\": \"" + named.path().toUtf8()}}));
    EXPECT_EQ(result.removed, 1);
    EXPECT_EQ(result.bytes, unused.size);
    EXPECT_FALSE(media.exists(unused.path()));
    EXPECT_TRUE(media.exists(used.path()));
    EXPECT_TRUE(media.exists(named.path()));

    // With complete left out the call goes ahead, so true is its default. The two items removed
    // are the ones spared above.
    EXPECT_EQ(await(library->cleanUnused({})).removed, 2) << "no scenes keep nothing";
    EXPECT_TRUE(library->items().empty());
}

TEST_F(MediaLibraryTest, MigrationCopiesOnlyThatProjectsMediaAndRemovesSourcesWhenAsked) {
    const QString own = "projects/lx-aaaaaa/media/";
    media.write(own + "1700000000000-wall.png", "wall");
    media.write("projects/ly-bbbbbb/media/other.png", "other");
    const QString secret = media.write(media.outside() + "/secret.png", "secret");
    QFile::link(secret, media.path(own + "link.png"));
    // One layer for each case: a file of this project, a missing one, a file of another project,
    // and a link whose target lies outside the root.
    const ScenePtr scene = Scene::defaultScene()->copyWith(
        {.mappings = std::vector{layerShowing("l1", ImagePaint::make(own + "1700000000000-wall.png")),
                      layerShowing("l2", ImagePaint::make(own + "missing.png")),
                      layerShowing("l3", ImagePaint::make("projects/ly-bbbbbb/media/other.png")),
                      layerShowing("l4", ImagePaint::make(own + "link.png"))}});

    const MigratedScene migrated = await(library->migrateScene(scene, "lx-aaaaaa"));
    const QString wall = "library/" + idOf("wall") + ".png";
    // Only the first path changes. The other three stay exactly as they were, so a layer whose
    // media cannot be taken in still says what it wanted.
    EXPECT_EQ(mediaPathsOf(*migrated.scene),
              QStringList({wall, own + "missing.png", "projects/ly-bbbbbb/media/other.png", own + "link.png"}));
    // Migration cleans the name as an import does: the 13 digits are gone.
    EXPECT_EQ(library->items().front().name, "wall");
    EXPECT_EQ(library->items().size(), 1u) << "a link out of the root is missing media";
    EXPECT_TRUE(media.exists(own + "1700000000000-wall.png")) << "sources stay until the scene is saved";

    // A separate step, to be called after the new scene is saved. Were the sources deleted during
    // migration, a failed save would leave the old scene pointing at nothing.
    await(library->removeMigratedSources(migrated));
    EXPECT_FALSE(media.exists(own + "1700000000000-wall.png"));
    EXPECT_TRUE(media.exists("projects/ly-bbbbbb/media/other.png"));
    EXPECT_TRUE(QFileInfo::exists(secret));

    // The scene holds no path of this project, so the same ScenePtr comes back and a caller can
    // see by comparing that there is nothing to save.
    const MigratedScene untouched = await(library->migrateScene(migrated.scene, "lz-cccccc"));
    EXPECT_EQ(untouched.scene, migrated.scene);
    EXPECT_TRUE(untouched.sources.empty());
}

TEST(MediaStoreHolderTest, TheLibraryNeedsAnInitialisedStore) {
    MediaRoot media;
    state::Container container({mediaRootProvider.overrideWithValue(media.root())});
    try {
        // Only the root is provided so far. A try block is used because the message is checked
        // too, and FAIL() catches the case where nothing is thrown.
        container.read(mediaLibraryProvider);
        FAIL() << "read before init";
    } catch (const MediaStoreNotReady& error) {
        EXPECT_STREQ(error.what(), "MediaStore.init() não foi chamado");
    }
    const auto store = await(container.notifier(mediaStoreProvider).init());
    EXPECT_EQ(store->root(), media.root());
    // A second init() hands back the store made by the first, so holders of the first one stay in
    // step.
    EXPECT_EQ(await(container.notifier(mediaStoreProvider).init()), store);
    // Compares addresses: the library must use that very store. It also shows that the failed read
    // above is not remembered.
    EXPECT_EQ(&container.read(mediaLibraryProvider)->store(), store.get());
}

}  // namespace
}  // namespace brivon::testing
