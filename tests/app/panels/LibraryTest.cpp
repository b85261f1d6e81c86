/*
 * Checks the effect library from the stored catalogue up to the layer an effect becomes on the
 * canvas. The built-in effects are read through the container's providers and shown in a
 * LibraryGrid, whose pick callback collects into a list the tests inspect. Remote collections come
 * from an overridden catalogue provider, so the order, badges and download path of the grid can be
 * driven with made-up items. Anything that loads asynchronously is waited for with runUntil or
 * await before it is checked. The parsing and path rules are tested as plain functions, without
 * the fixture.
 */
#include "PanelsTestSupport.h"
#include "PickerTestSupport.h"

#include "widgets/MessagePlace.h"
#include "editor/library/AddLibraryEffect.h"
#include "editor/library/BuiltInLibrary.h"
#include "editor/library/LibraryChip.h"
#include "editor/library/LibraryGrid.h"
#include "editor/library/LibraryTile.h"
#include "editor/library/RemoteCard.h"
#include "library/LibraryDownloads.h"
#include "library/RemoteCatalog.h"
#include "media/MediaProbe.h"
#include "media/MediaStoreNotifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

using namespace brivon;
using namespace brivon::testing;

namespace {

// The order matters: both the catalogue and the unfiltered grid are compared with this list as a
// whole, and a later test clicks position 10, counted from 0, expecting "fogo".
const QStringList builtInIds{"causticas", "ondas",   "bolhas", "neve",  "luzes",  "estrelas", "arabesco",
                             "mandala",   "confete", "laser",  "fogo",  "plasma", "aurora",   "testcard"};

// The media fixture with the asset folder built beside the test, unless the test gives another.
class Library : public MediaFixture {
protected:
    // Overrides are handed on to the base constructor, so a derived fixture can replace a provider
    // before a test body reads it.
    explicit Library(std::vector<state::Override> extra = {}) : MediaFixture(std::move(extra)) {}

    // Returns once the grid has tiles or a status text, so a catalogue that fails to load ends the
    // wait as well as one that loads. A timeout is reported with EXPECT, since a function that
    // returns a value cannot use ASSERT.
    LibraryGrid* openGrid(bool header = true) {
        auto* grid = new LibraryGrid(container, [this](const LibraryEffectPtr& e) { picked.push_back(e); }, std::nullopt,
                                     header, &host);
        grid->resize(600, 700);
        showHost();
        EXPECT_TRUE(runUntil([&] { return !grid->tiles().empty() || !grid->statusText().isEmpty(); }));
        return grid;
    }

    // The value is read after loading has ended, so the tests can call this at any point without a
    // wait of their own.
    LibraryEffects builtIn() {
        EXPECT_TRUE(runUntil([&] { return !container.read(libraryProvider).isLoading(); }));
        return container.read(libraryProvider).value();
    }

    // An unknown id is recorded as a failure and gives nullptr. Callers dereference the result
    // directly, so they must ask for an id that is in the catalogue.
    LibraryEffectPtr builtInEffect(const QString& id) {
        for (const LibraryEffectPtr& effect : builtIn())
            if (effect->id == id) return effect;
        ADD_FAILURE() << "no built-in effect " << id.toStdString();
        return nullptr;
    }

    // Filled by the grid's callback, one entry for each pick; the tests check its size to tell a
    // single pick from none or from a repeated one.
    std::vector<LibraryEffectPtr> picked;
};

QStringList chipTexts(LibraryGrid* grid) {
    QStringList texts;
    for (LibraryChip* chip : grid->chips()) texts << chip->text();
    return texts;
}

// Gives the first chip with exactly this text, or nullptr if there is none. The text is the
// translated one, so the tests pass English names.
LibraryChip* chipNamed(LibraryGrid* grid, const QString& text) {
    for (LibraryChip* chip : grid->chips())
        if (chip->text() == text) return chip;
    return nullptr;
}

// Ids in the order of the grid's tiles, so one comparison covers both the filter and the sorting.
QStringList tileIds(LibraryGrid* grid) {
    QStringList ids;
    for (LibraryTile* tile : grid->tiles()) ids << tile->effect()->id;
    return ids;
}

// The name and file come from the part after the last slash: "holidays/lights" becomes "Item
// lights" and "video/lights.mp4". Images get an .mp4 file name too.
std::shared_ptr<const LibraryItem> item(const QString& id, LibraryKind kind = LibraryKind::video, bool lumaKey = false) {
    return std::make_shared<const LibraryItem>(LibraryItem{.paint = LibraryPaint::make(id, kind),
                                                           .names = {{"en", "Item " + id.section('/', -1)}},
                                                           .file = "video/" + id.section('/', -1) + ".mp4",
                                                           .bytes = 1234,
                                                           .lumaKey = lumaKey});
}

// Two collections: "Holidays" published 29 days before the fixture's wall clock and featured all
// year, "Oceans" published 31 days before.
LibraryCatalogPtr twoCollections(qint64 wallMs) {
    // Both dates are counted from the given time, so the ages stay 29 and 31 days whatever the
    // clock says. They lie on either side of the limit for the "New" badge.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(wallMs);
    auto holidays = std::make_shared<const LibraryCollection>(
        LibraryCollection{.id = "holidays",
                          .names = {{"en", "Holidays"}},
                          .items = {item("holidays/lights"), item("holidays/card", LibraryKind::image)},
                          .publishedAt = now.addDays(-29),
                          .featured = {FeaturedWindow{}}});
    auto oceans = std::make_shared<const LibraryCollection>(LibraryCollection{
        .id = "oceans", .names = {{"en", "Oceans"}}, .items = {item("oceans/waves", LibraryKind::video, true)}, .publishedAt = now.addDays(-31)});
    // Oceans is listed first on purpose for the order test: a grid that kept the catalogue's order
    // would not show Holidays in front.
    return std::make_shared<const LibraryCatalog>(LibraryCatalog{.collections = {oceans, holidays}});
}

class RemoteLibraryGrid : public Library {
protected:
    // The clock is read inside the callback because this lambda is created before the base class
    // is constructed, when the fixture's members do not exist yet.
    RemoteLibraryGrid() : Library({remoteCatalogProvider.overrideWith([this](state::Ref&) { return twoCollections(clock->wallMillis()); })}) {}
};

}  // namespace

TEST_F(Library, TheBuiltInCatalogueHasEveryEffectWithItsLoopAndPoster) {
    const LibraryEffects effects = builtIn();
    QStringList ids;
    for (const LibraryEffectPtr& effect : effects) {
        ids << effect->id;
        EXPECT_FALSE(effect->isRemote());
        // Cutting the four characters of ".mp4" and adding ".jpg" pairs "assets/library/fogo.mp4"
        // with "assets/library/fogo.jpg".
        EXPECT_EQ(effect->poster, effect->file.chopped(4) + ".jpg") << effect->id.toStdString();
        for (const QString& asset : {effect->file, effect->poster}) {
            const std::optional<QString> file = container.read(mediaStoreProvider)->resolve(asset);
            // Has to stop the test on failure, as the next line dereferences the optional.
            ASSERT_TRUE(file) << asset.toStdString();
            EXPECT_GT(QFileInfo(*file).size(), 1000) << asset.toStdString();
        }
        EXPECT_EQ(effect->lumaKey(), effect->id != "testcard");
    }
    EXPECT_EQ(ids, builtInIds);
    // A loop plays as long as its entry says.
    const std::optional<Duration> fire = await(probeVideoDuration(container, "assets/library/fogo.mp4", true));
    ASSERT_TRUE(fire);
    // The probed length of the file and the length in the catalogue may differ by up to 0.2
    // seconds.
    EXPECT_NEAR(std::chrono::duration<double>(*fire).count(), std::chrono::duration<double>(builtInEffect("fogo")->duration).count(), 0.2);
}

TEST(LibraryCatalogue, EntriesTakeTheirDefaultsAndRefuseWrongTypes) {
    // Goes through the same two steps for good and bad entries, decoding the text and then
    // building the effect, so an exception from either step counts as a refusal.
    const auto read = [](const char* text) { return LibraryEffect::fromJson(decodeJson(QByteArray(text))); };
    // With no categoryId the category's name serves as the id, and with no durationMs the loop
    // counts as 8 seconds.
    const LibraryEffect bare = read(R"({"id":"x","name":"X","category":"Odd","file":"assets/library/x.mp4","poster":"assets/library/x.jpg"})");
    EXPECT_EQ(bare.categoryId, "Odd");
    EXPECT_EQ(bare.duration, std::chrono::seconds(8));
    // The stored names "Snowy" and "Xmas" differ from the translations for "neve" and "natal", so
    // the checks below can tell which of the two was used.
    const LibraryEffect full = read(
        R"({"id":"neve","name":"Snowy","categoryId":"natal","category":"Xmas","file":"a","poster":"b","durationMs":2500})");
    EXPECT_EQ(full.categoryId, "natal");
    EXPECT_EQ(full.duration, std::chrono::milliseconds(2500));
    const auto english = lookupAppLocalizations("en");
    EXPECT_EQ(full.displayName(*english), "Snow") << "the catalogue's translation wins";
    EXPECT_EQ(full.displayCategory(*english), "Christmas");
    EXPECT_EQ(bare.displayName(*english), "X") << "an unknown id keeps its stored name";
    // In turn: no id, no poster, a duration written as a string, and an id written as a number. A
    // wrong type is refused rather than converted or replaced by the default.
    for (const char* wrong : {R"({"name":"X","category":"C","file":"a","poster":"b"})",
                              R"({"id":"x","name":"X","category":"C","file":"a"})",
                              R"({"id":"x","name":"X","category":"C","file":"a","poster":"b","durationMs":"8000"})",
                              R"({"id":7,"name":"X","category":"C","file":"a","poster":"b"})"})
        EXPECT_THROW(read(wrong), std::exception) << wrong;
}

class BrokenLibrary : public Library {
protected:
    BrokenLibrary() : Library({assetFolderProvider.overrideWith([this](state::Ref&) { return assets.path(); })}) {}
    // Static, so the folder exists before a fixture object is built and does not depend on the
    // order in which base and members are constructed.
    static inline QTemporaryDir assets;
};

TEST_F(BrokenLibrary, AMalformedCatalogueLeavesTheLibraryUnavailable) {
    // The folder has to be made first, since opening a QFile for writing does not create missing
    // directories.
    QDir(assets.path()).mkpath("library");
    QFile file(assets.path() + "/library/library.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Valid JSON, but the entry lacks its category, file and poster. One such entry is enough to
    // leave the grid without tiles.
    file.write(R"({"effects":[{"id":"x","name":"X"}]})");
    file.close();
    LibraryGrid* grid = openGrid();
    // Compares the start alone, as the rest of the text depends on the error.
    EXPECT_TRUE(grid->statusText().startsWith("Library unavailable: ")) << grid->statusText().toStdString();
    EXPECT_TRUE(grid->tiles().empty());
}

TEST_F(Library, TheGridShowsTheBuiltInEffectsByCategory) {
    LibraryGrid* grid = openGrid();
    EXPECT_EQ(grid->headerCount()->text(), "14 loops · free, offline");
    // "All" leads, followed by the categories under their translated names.
    EXPECT_EQ(chipTexts(grid), (QStringList{"All", "Water", "Christmas", "Arabesque", "Party", "Abstract", "Test"}));
    EXPECT_EQ(tileIds(grid), builtInIds);
    EXPECT_EQ(grid->tiles().front()->name(), "Water caustics");
    // Tiles keep the 16:11 picture and sit at most 220 wide.
    const LibraryTile* first = grid->tiles().front();
    EXPECT_LE(first->width(), LibraryGrid::maxTileWidth);
    // The tolerance leaves room for whole pixels: a picture 200 wide would need a height of 137.5,
    // and 138 gives 0.69 instead of 0.6875.
    EXPECT_NEAR(double(first->picture()->height()) / first->picture()->width(), 11.0 / 16.0, 0.03);

    click(chipNamed(grid, "Christmas"));
    EXPECT_EQ(grid->selectedCategory(), "Christmas");
    EXPECT_EQ(tileIds(grid), (QStringList{"neve", "luzes", "estrelas"}));
    // The first chip is "All", which clears the filter; that state is an empty optional, not a
    // category of its own.
    click(grid->chips().front());
    EXPECT_EQ(grid->selectedCategory(), std::nullopt);
    EXPECT_EQ(tileIds(grid).size(), 14);

    // The tiles are fetched again after the filter is cleared. Position 10 holds "fogo" only while
    // all 14 effects are shown.
    click(grid->tiles()[10]);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked.front()->id, "fogo");
}

TEST_F(RemoteLibraryGrid, DownloadableItemsComeFirstWithFeaturedAndNewChips) {
    LibraryGrid* grid = openGrid();
    // Featured collections first, then the newest.
    EXPECT_EQ(tileIds(grid).mid(0, 4), (QStringList{"holidays/lights", "holidays/card", "oceans/waves", "causticas"}));
    ASSERT_EQ(chipTexts(grid).mid(0, 3), (QStringList{"All", "Holidays", "Oceans"}));
    EXPECT_TRUE(chipNamed(grid, "Holidays")->isFeatured());
    EXPECT_EQ(chipNamed(grid, "Holidays")->badge(), "New") << "29 days old";
    EXPECT_FALSE(chipNamed(grid, "Oceans")->isFeatured());
    EXPECT_EQ(chipNamed(grid, "Oceans")->badge(), "") << "31 days old";

    click(chipNamed(grid, "Oceans"));
    EXPECT_EQ(tileIds(grid), QStringList{"oceans/waves"});
    // The cast gives nullptr if the picture is another kind of widget, so this also proves that a
    // downloadable item is drawn with a RemoteCard.
    auto* card = qobject_cast<RemoteCard*>(grid->tiles().front()->picture());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->hasCloudBadge());
}

TEST_F(RemoteLibraryGrid, ADownloadThatFailsIsToldAndPicksNothing) {
    LibraryGrid* grid = openGrid(false);
    // Calls the grid's tap directly with the first effect, "holidays/lights", whose file is not on
    // disk, so a download has to start.
    grid->tap(grid->tiles().front()->effect());
    ASSERT_TRUE(runUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages, QStringList{"Couldn't download. Check your internet connection and try again."});
    EXPECT_TRUE(picked.empty());
    EXPECT_TRUE(container.read(libraryDownloadsProvider).isEmpty()) << "the entry goes when the download ends";
    // Guards the call to back() below, which is undefined on an empty list.
    ASSERT_FALSE(analytics->events.empty());
    const RecordingAnalytics::Event& failed = analytics->events.back();
    EXPECT_EQ(failed.name, "library.download_failed");
    EXPECT_EQ(failed.properties.value("id"), "holidays/lights");
    // The bare collection id is reported, without the "collection:" prefix that the effect's
    // categoryId carries.
    EXPECT_EQ(failed.properties.value("collection"), "holidays");
    EXPECT_EQ(failed.properties.value("error"), "brivon::RemoteLibraryUnavailable");
}

TEST_F(RemoteLibraryGrid, AnItemAlreadyThereIsPickedAtOnce) {
    // The file goes where the effect's path points, collections/oceans/waves.mp4 under the media
    // root, before the grid is opened. One byte will do: the item counts as downloaded because the
    // file is there, not because it plays.
    QDir(root.path()).mkpath("collections/oceans");
    QFile media(root.path() + "/collections/oceans/waves.mp4");
    ASSERT_TRUE(media.open(QIODevice::WriteOnly));
    media.write("x");
    media.close();
    LibraryGrid* grid = openGrid(false);
    // Third in the sorted grid, after the two Holidays items; the id is checked first so a change
    // of order shows up here.
    LibraryTile* waves = grid->tiles()[2];
    ASSERT_EQ(waves->effect()->id, "oceans/waves");
    EXPECT_FALSE(qobject_cast<RemoteCard*>(waves->picture())->hasCloudBadge());
    click(waves);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked.front()->id, "oceans/waves");
    // No event means the pick took neither the download path nor its failure path.
    EXPECT_TRUE(analytics->events.empty());
}

TEST(RemoteEntries, IdsAndPostersThatCouldLeaveTheirFoldersAreRefused) {
    const auto collection = std::make_shared<const LibraryCollection>(LibraryCollection{.id = "c"});
    EXPECT_TRUE(isSafeRemoteId("c/ok_1-A"));
    // An id must be exactly two parts joined by one slash. Refused here are a missing slash, an
    // empty part on either side, a third part, a dot segment, a space and a backslash.
    for (const char* id : {"c", "c/", "/x", "c/a/b", "c/..", "c/a b", "c\\a"}) EXPECT_FALSE(isSafeRemoteId(id)) << id;
    const auto effect = LibraryEffect::remote(item("c/ok"), collection, "en");
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->categoryId, "collection:c");
    EXPECT_EQ(effect->poster, "collections/c/ok.jpg");
    // Built from the id and not from the item's own file, which is "video/ok.mp4", so the id check
    // above also guards where files land.
    EXPECT_EQ(effect->file, "collections/c/ok.mp4");
    EXPECT_EQ(effect->duration, std::chrono::seconds(8));

    const QUrl base("https://cdn.example.test/content/");
    EXPECT_EQ(remotePosterUrl(base, "holidays/lights.jpg"), QUrl("https://cdn.example.test/content/library/holidays/lights.jpg"));
    EXPECT_EQ(remotePosterUrl(QUrl("http://cdn.example.test"), "holidays/lights.jpg"), std::nullopt) << "https only";
    EXPECT_EQ(remotePosterUrl(QUrl(), "holidays/lights.jpg"), std::nullopt);
    // These cover parent segments, plain and percent-encoded, one folder too many, an absolute
    // path and a full URL. Each gives no URL at all rather than a corrected one.
    for (const char* path : {"../x.jpg", "a/../../x.jpg", "a/b/c.jpg", "/etc/passwd", "a/..jpg", "https://evil/x.jpg", "a/%2e%2e"})
        EXPECT_EQ(remotePosterUrl(base, path), std::nullopt) << path;
}

TEST_F(Library, AnEffectBecomesALoopingLayerWithTheLumaKeyItAsks) {
    struct Case {
        QString id;
        QString name;
        bool lumaKey;
    };
    for (const Case& c : {Case{"fogo", "Fire", true}, Case{"testcard", "Test pattern (video)", false}}) {
        addLibraryEffect(container, *builtInEffect(c.id));
        // Reading the layer through the selection also shows that the new layer is the selected
        // one.
        const QuadMappingPtr added = layer(*selection());
        ASSERT_TRUE(added);
        EXPECT_EQ(added->name, c.name);
        EXPECT_EQ(added->lumaKey, c.lumaKey) << c.id.toStdString();
        ASSERT_EQ(added->clips.size(), 1u);
        const Clip& clip = *added->clips.front();
        EXPECT_TRUE(clip.loop);
        EXPECT_EQ(clip.name, c.name);
        EXPECT_EQ(clip.start, playback().state().time);
        // Differs from the 8 seconds used when an entry has no duration, so a value lost on the
        // way would show.
        EXPECT_EQ(clip.length, std::chrono::seconds(3)) << "as long as the catalogue says";
        ASSERT_NE(clip.paint->as<AssetVideoPaint>(), nullptr);
        EXPECT_EQ(clip.paint->as<AssetVideoPaint>()->asset, "assets/library/" + c.id + ".mp4");
    }
    // The first event belongs to "fogo", the first case. It carries the category's id, "abstrato",
    // and not the translated name.
    EXPECT_EQ(analytics->events.front().name, "library.effect");
    EXPECT_EQ(analytics->events.front().properties.value("category"), "abstrato");

    const auto collection = std::make_shared<const LibraryCollection>(LibraryCollection{.id = "c", .names = {{"en", "C"}}});
    // A still has nothing to loop, so it becomes the layer's own paint and no clip is made.
    addLibraryEffect(container, *LibraryEffect::remote(item("c/still", LibraryKind::image), collection, "en"));
    const QuadMappingPtr still = layer(*selection());
    EXPECT_EQ(still->paint->kind(), PaintKind::library);
    EXPECT_TRUE(still->clips.empty());
    EXPECT_FALSE(still->lumaKey);
}
