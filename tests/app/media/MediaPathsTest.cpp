/*
 * Pins down which relative paths MediaStore turns into absolute ones, and how media paths are
 * collected from a scene and rewritten in it. A refused path is an empty optional. The first store
 * test varies the text of the path and the second puts real links on disk, since a well-formed
 * path can still lead out of the root. The scene tests work on paths as text and need no files.
 */
#include "MediaTestSupport.h"

#include "media/ScenePaths.h"
#include "model/TextPaint.h"

#include <QFile>

namespace brivon::testing {
namespace {

TEST(MediaStoreTest, ResolvesOnlyWellFormedPathsBelowTheirFolder) {
    MediaRoot media;
    // This folder is not created, nor are the files in the table: resolving a path does not
    // require that anything exists there.
    const QString assets = media.outside() + QStringLiteral("/assets");
    const auto store = media.store(assets);
    struct Case {
        QString path;
        QString expected;  // empty: refused
    };
    // The accepted paths start with one of four known folders and name something below it. Dot
    // segments are refused even where the result would stay inside, as in library/./x.png, and so
    // are empty segments, backslashes and an embedded null character.
    const Case cases[] = {
        {"library/0123.mp4", media.path("library/0123.mp4")},
        {"projects/lx-abc123/media/a b.png", media.path("projects/lx-abc123/media/a b.png")},
        {"collections/water/waves.mp4", media.path("collections/water/waves.mp4")},
        {"assets/fonts/sans.ttf", assets + "/fonts/sans.ttf"},
        {"", ""},
        {"/etc/passwd", ""},
        {"../x", ""},
        {"library/../../x", ""},
        {"library/./x.png", ""},
        {"library//x.png", ""},
        {"library/", ""},
        {"library", ""},
        {"library\\..\\x", ""},
        {QStringLiteral("library/a") + QChar(0) + QStringLiteral(".png"), ""},
        {"downloads/x.png", ""},
        {"assets/../library/x.png", ""},
        {"C:/x.png", ""},
    };
    // value_or turns a refusal into the empty string that the table uses for it.
    for (const Case& c : cases) EXPECT_EQ(store->resolve(c.path).value_or(QString()), c.expected) << c.path.toStdString();
    EXPECT_FALSE(media.store()->resolve("assets/fonts/sans.ttf")) << "no asset folder, no assets";
    EXPECT_FALSE(MediaStore(QString(), assets).resolve("library/0123.mp4")) << "no root: not the current folder";
    // The two bases are independent: without a root, asset paths still resolve.
    EXPECT_EQ(MediaStore(QString(), assets).resolve("assets/fonts/sans.ttf"), assets + "/fonts/sans.ttf");
}

TEST(MediaStoreTest, RefusesPathsThatLinksLeadOutOfTheRoot) {
    MediaRoot media;
    const QString secret = media.write(media.outside() + "/secret.png", "secret");
    QDir().mkpath(media.path("library"));
    QDir().mkpath(media.path("projects/lx-abc123/media"));
    ASSERT_TRUE(QFile::link(secret, media.path("library/evil.png")));
    // Here the whole first folder is a link out, so the check has to look at parent folders and
    // not just at the last segment.
    ASSERT_TRUE(QFile::link(media.outside(), media.path("collections")));
    // Existence checks follow links, so this one looks as absent as library/not-yet.png below. It
    // must still be refused, because writing through it would create a file outside the root.
    ASSERT_TRUE(QFile::link(media.outside() + "/nowhere", media.path("library/dangling.png")));
    const QString inside = media.write("library/real.png", "ok");
    ASSERT_TRUE(QFile::link(inside, media.path("projects/lx-abc123/media/alias.png")));
    const auto store = media.store();

    EXPECT_FALSE(store->resolve("library/evil.png"));
    EXPECT_FALSE(store->resolve("collections/water/new.mp4")) << "a file yet to be written below a link out";
    EXPECT_FALSE(store->resolve("library/dangling.png"));
    // A link whose target is inside the root is accepted, and the result is the link's own path,
    // not that of its target.
    EXPECT_EQ(store->resolve("projects/lx-abc123/media/alias.png"), media.path("projects/lx-abc123/media/alias.png"));
    EXPECT_EQ(store->resolve("library/not-yet.png"), media.path("library/not-yet.png"));
}

TEST(ScenePathsTest, ListsEveryMediaPathOnceInSceneOrder) {
    // Layers come first, each with its paint and then its clips, followed by audio tracks and last
    // the outputs' reference photos. A repeated path keeps its first place, so a.png leads
    // although out-2 and t1 name it too. water/waves becomes collections/water/waves.mp4, and the
    // bundled assets/test.mp4 is left out.
    const ScenePtr scene = Scene::make(
        {.outputs = {outputWithReference("out-1", "library/photo.jpg"), outputWithReference("out-2", "library/a.png")},
         .mappings = {layerShowing("l1", ImagePaint::make("library/a.png"),
                                   {clipShowing("c1", VideoPaint::make("library/b.mp4")),
                                    clipShowing("c2", LibraryPaint::make("water/waves"))}),
                      layerShowing("l2", AssetVideoPaint::make("assets/test.mp4")),
                      layerShowing("l3", VideoPaint::make("library/b.mp4"))},
         .audioTracks = {trackPlaying("t1", {"library/song.wav", "library/a.png"})}});
    EXPECT_EQ(mediaPathsOf(*scene), QStringList({"library/a.png", "library/b.mp4", "collections/water/waves.mp4",
                                                 "library/song.wav", "library/photo.jpg"}));
}

TEST(ScenePathsTest, PrefixRewriteTouchesOnlyPathFieldsAndWholeSegments) {
    // A plain text comparison would also match projects/old-aaaaaa/mediax, which begins with the
    // same characters. The prefix has to end where a segment ends.
    const QString from = "projects/old-aaaaaa/media";
    const QString to = "projects/new-bbbbbb/media";
    auto text = TextPaint::make({.text = from + "/a.png"});
    const ScenePtr scene = Scene::make(
        {.outputs = {outputWithReference("out-1", from + "/photo.jpg")},
         .mappings = {layerShowing("l1", ImagePaint::make(from + "/a.png"), {clipShowing("c1", VideoPaint::make(from + "/b.mp4"))}),
                      layerShowing("l2", ImagePaint::make("projects/old-aaaaaa/mediax/c.png")),
                      layerShowing("l3", text)},
         .audioTracks = {trackPlaying("t1", {from + "/song.wav"})}});

    const ScenePtr moved = withPathPrefix(scene, from, to);
    EXPECT_EQ(mediaPathsOf(*moved),
              QStringList({to + "/a.png", to + "/b.mp4", "projects/old-aaaaaa/mediax/c.png", to + "/song.wav", to + "/photo.jpg"}));
    EXPECT_EQ(moved->mappings[2]->paint, text) << "a text that merely holds the path stays";
    // A layer without a matching path is shared with the old scene and not copied.
    EXPECT_EQ(moved->mappings[1], scene->mappings[1]);
    EXPECT_EQ(withPathPrefix(scene, "projects/none-cccccc/media", to), scene) << "nothing to move: the same scene";
}

}  // namespace
}  // namespace brivon::testing
