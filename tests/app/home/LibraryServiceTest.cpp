/*
 * Checks the content library from the bottom up: version order and catalogue parsing on plain
 * JSON, then fetching, caching and downloading against a loopback server, and last which base
 * addresses are accepted. The small builders at the top paste JSON text together, so that a test
 * can put in exactly one wrong value. The fixture joins a temporary media root, the server and a
 * state container; its serve() sets the server's answers and refreshes the catalogue, which must
 * happen before an item can be downloaded. Tests then look at three things: the exception, the
 * files under the root and the requests the server saw.
 */
#include "library/CompareVersions.h"
#include "library/LibraryCatalogJson.h"
#include "library/LibraryDownloads.h"
#include "library/LibraryHttpError.h"
#include "library/LibraryIntegrityException.h"
#include "library/RemoteCatalog.h"
#include "library/RemoteLibrary.h"
#include "media/MediaStoreNotifier.h"
#include "settings/PreferenceStore.h"
#include "settings/ServiceAddresses.h"
#include "platform/AppVersion.h"
#include "state/Container.h"

#include "LoopbackHttpServer.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brivon;
using namespace brivon::testing;

namespace {

// toHex() writes lower case, the form in which a parsed item's digest is compared further down.
QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Text that is no JSON object gives an empty object rather than an error, so a slip in a test's
// text shows up only as a catalogue that is not accepted.
QJsonObject parsed(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

// The caller's pieces go in as raw JSON. minApp must bring its own leading comma, as in
// ,"minApp":"2.1", or be empty. The Portuguese name is a number on purpose: the parser has to drop
// it and keep the English one.
QByteArray catalogue(int version, const QByteArray& minApp, const QByteArray& effects) {
    return R"({"version":)" + QByteArray::number(version) + minApp +
           R"(,"collections":[{"id":"sea","name":{"en":"Sea","pt":3},"effects":[)" + effects + "]}]}";
}

// More fields are added at the end of the object and, like minApp above, must start with a comma.
QByteArray effect(const QByteArray& id, const QByteArray& file, const QString& sha, const QByteArray& more = {}) {
    return R"({"id":")" + id + R"(","file":")" + file + R"(","sha256":")" + sha.toLatin1() + "\"" + more + "}";
}

// Has the length and alphabet of a SHA-256 in hex, for tests that never compare it with a file.
const QString someDigest = QString(64, u'a');

}  // namespace

TEST(LibraryRules, VersionsCompareByTheirFirstThreeNumbers) {
    // The rows fix these rules: parts compare as numbers, so 10 is above 9; absent parts count as
    // zero, so "2" equals 2.0.0; what follows + or - is ignored; and a part that is no number
    // counts as zero, so "x.1" equals "0.1".
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {{"1.10", "1.9", 1},    {"2.0.0+57", "2", 0},   {"1.2.3-beta", "1.2.3", 0},
                 {"2.0.9+120", "2.1", -1}, {"2.1.0+3", "2.1", 0}, {"x.1", "0.1", 0}};
    for (const auto& c : cases) {
        const int result = compareVersions(c.a, c.b);
        // Only the sign of the result is relied on: a result of 7 would become 1, and -3 would
        // become -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(LibraryRules, TheCatalogueVersionAndMinAppDecideWhetherItIsUsed) {
    const QByteArray item = effect("sea/wave", "video/wave.mp4", someDigest);
    EXPECT_FALSE(libraryCatalogFromJson(parsed(catalogue(1, {}, item)), std::nullopt)) << "version 1 is rejected";
    // Against a minimum of 2.1, the app 2.0.9 is too old and 2.1.0 is just enough. An unknown app
    // version does not block the catalogue.
    const struct {
        std::optional<QString> app;
        bool accepted;
    } cases[] = {{"2.0.9+120", false}, {"2.1.0+3", true}, {std::nullopt, true}};
    for (const auto& c : cases) {
        const auto read = libraryCatalogFromJson(parsed(catalogue(2, R"(,"minApp":"2.1")", item)), c.app);
        EXPECT_EQ(read.has_value(), c.accepted) << c.app.value_or("none").toStdString();
    }
}

TEST(LibraryRules, BrokenItemsAreLeftOutAndWrongTypesMakeTheDocumentUnreadable) {
    // Only the first of the five entries may survive. The others have an id outside the collection
    // "sea", a path with "..", a digest of 63 digits, and a bare number in place of an object.
    const QByteArray items = effect("sea/wave", "video/wave.mp4", someDigest.toUpper(),
                                    R"(,"kind":"image","bytes":12.7,"durationMs":1500.9,"lumaKey":"true","poster":"../x.jpg")") +
                             "," + effect("land/tree", "video/tree.mp4", someDigest) + "," +
                             effect("sea/up", "video/../up.mp4", someDigest) + "," +
                             effect("sea/short", "video/short.mp4", someDigest.left(63)) + ",7";
    const auto read = libraryCatalogFromJson(parsed(catalogue(2, {}, items)), std::nullopt);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->collections.size(), 1u);
    const LibraryCollection& sea = *read->collections.front();
    EXPECT_EQ(sea.names, (QMap<QString, QString>{{"en", "Sea"}}));
    ASSERT_EQ(sea.items.size(), 1u);
    const LibraryItem& wave = *sea.items.front();
    EXPECT_EQ(wave.id(), "sea/wave");
    EXPECT_TRUE(wave.isImage());
    // The local path comes from the id and the kind: an image gets .png although the catalogue's
    // file is named .mp4.
    EXPECT_EQ(wave.paint->path(), "collections/sea/wave.png");
    // The catalogue gave the digest in upper case; it is kept in lower case, ready to compare with
    // a computed one.
    EXPECT_EQ(wave.sha256, someDigest);
    // Fractions are cut, not rounded: 12.7 becomes 12, and 1500.9 ms below becomes 1500.
    EXPECT_EQ(wave.bytes, 12);
    EXPECT_EQ(wave.duration, std::chrono::milliseconds(1500));
    // A string "true" is not taken for the boolean, and a poster path that climbs out with ".." is
    // dropped while its item stays.
    EXPECT_FALSE(wave.lumaKey);
    EXPECT_FALSE(wave.poster);
    // A wrong type in "bytes" is graver than a broken item: it rejects the whole document with an
    // exception instead of leaving one entry out.
    EXPECT_THROW(libraryCatalogFromJson(parsed(catalogue(2, {}, effect("sea/a", "v/a.mp4", someDigest, R"(,"bytes":"12")"))), std::nullopt),
                 LibraryCatalogFormatError);
}

TEST(LibraryRules, FeaturedCollectionsComeFirstThenTheNewest) {
    const QByteArray text = R"({"version":2,"collections":[
        {"id":"fresh","publishedAt":"2026-12-13"},
        {"id":"undated"},
        {"id":"winter","publishedAt":"2020-01-01T10:00:00Z","featured":[{"from":"12-20","to":"01-05"},{"from":"1-1","to":"12-31"}]}]})";
    const auto read = libraryCatalogFromJson(parsed(text), std::nullopt);
    ASSERT_TRUE(read);
    // Parsing keeps the document's order, so winter is still third here; ordered() below does the
    // sorting.
    const LibraryCollection& winter = *read->collections[2];
    ASSERT_EQ(winter.featured.size(), 1u) << "a window not written MM-DD is skipped";
    // The window from 12-20 to 01-05 runs over the new year: 31 December and 3 January lie inside
    // it, 6 January outside.
    EXPECT_TRUE(winter.featured[0].contains(QDate(2026, 12, 31)));
    EXPECT_TRUE(winter.featured[0].contains(QDate(2027, 1, 3)));
    EXPECT_FALSE(winter.featured[0].contains(QDate(2027, 1, 6)));
    QStringList order;
    // On 25 December winter is in its window and goes first despite its date in 2020. Then comes
    // fresh, which has a date, and the undated one is last.
    for (const auto& collection : read->ordered(QDateTime(QDate(2026, 12, 25), QTime(12, 0)))) order << collection->id;
    EXPECT_EQ(order, (QStringList{"winter", "fresh", "undated"}));
}

namespace {

// A media root, a content server on loopback and an engine whose library uses both.
class LibraryService : public ::testing::Test {
protected:
    LibraryService()
        : container({mediaRootProvider.overrideWithValue(root.path()),
                     serviceAddressesProvider.overrideWithValue(ServiceAddresses{.libraryBaseUrl = QUrl(server.base() + "/cdn")}),
                     startupAppVersionProvider.overrideWithValue(QString("2.0.0+1")),
                     libraryIdleTimeoutProvider.overrideWithValue(std::chrono::milliseconds(2000))}) {
        // The media store must be ready before a test asks for the library, so the constructor
        // waits for it.
        await(container.notifier(mediaStoreProvider).init());
    }

    std::shared_ptr<RemoteLibrary> library() { return container.read(remoteLibraryProvider); }

    // Digest and size are what the catalogue claims and need not fit the bytes, which is how tests
    // bring about a mismatch. The poster is listed too, but answers 404.
    LibraryItemPtr serve(const QByteArray& bytes, const QString& digest, qint64 size) {
        const QByteArray text = catalogue(2, {}, effect("sea/wave", "video/wave.mp4", digest,
                                                         ",\"bytes\":" + QByteArray::number(size) + R"(,"poster":"posters/wave.jpg")"));
        // Text and bytes are captured by value because the handler goes on answering after serve()
        // has returned.
        server.answer = [text, bytes](const HttpCall& call) {
            if (call.path() == "/cdn/library/catalog.json") return HttpReply::json(200, text);
            if (call.path() == "/cdn/library/video/wave.mp4") return HttpReply{.status = 200, .body = bytes, .headers = {}};
            return HttpReply{.status = 404};
        };
        const LibraryCatalogPtr catalog = await(library()->refresh());
        EXPECT_EQ(catalog->collections.size(), 1u);
        return catalog->collections.front()->items.front();
    }

    QString media(const QString& relative) const { return root.path() + "/collections/" + relative; }

    // Declaration order matters: the container's overrides use the root's path and the server's
    // port, so both must be built before it.
    QTemporaryDir root;
    LoopbackHttpServer server;
    state::Container container;
};

}  // namespace

TEST_F(LibraryService, TheCatalogueIsFetchedOnceAnHourAndCachedAsReceived) {
    const QByteArray text = catalogue(1, {}, effect("sea/wave", "video/wave.mp4", someDigest));
    server.answer = [text](const HttpCall&) { return HttpReply::json(200, text); };
    EXPECT_TRUE(await(library()->refresh())->collections.empty());
    EXPECT_TRUE(await(library()->refresh())->collections.empty());
    EXPECT_EQ(server.calls.size(), 1u) << "a rejected catalogue is not fetched again within the hour";
    QFile cached(media("catalog.json"));
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), text);
    EXPECT_FALSE(QFileInfo::exists(media("catalog.json.part")));
}

TEST_F(LibraryService, AFileWithTheWrongDigestLeavesNothing) {
    const QByteArray bytes(5000, 'v');
    const LibraryItemPtr item = serve(bytes, sha256Of("something else"), 0);
    EXPECT_THROW(await(library()->download(item, nullptr)), LibraryIntegrityException);
    EXPECT_FALSE(QFileInfo::exists(media("sea/wave.mp4")));
    EXPECT_FALSE(QFileInfo::exists(media("sea/wave.mp4.part")));
    EXPECT_FALSE(library()->isDownloaded(*item));
    EXPECT_TRUE(QFileInfo::exists(media("sea/wave.jpg")) == false) << "the poster answered 404 and left nothing";
}

TEST_F(LibraryService, AWrongSizeFailsTooAndAMissingFileIsAnHttpError) {
    const QByteArray bytes(5000, 'v');
    // The digest is right and the size is one byte too low, so only the size check can fail this
    // download.
    const LibraryItemPtr item = serve(bytes, sha256Of(bytes), 4999);
    EXPECT_THROW(await(library()->download(item, nullptr)), LibraryIntegrityException);
    server.answer = [](const HttpCall&) { return HttpReply{.status = 404}; };
    try {
        await(library()->download(item, nullptr));
        ADD_FAILURE() << "a 404 must fail";
    } catch (const LibraryHttpError& error) {
        EXPECT_STREQ(error.what(), "HTTP 404");
    }
    EXPECT_FALSE(library()->isDownloaded(*item));
}

TEST_F(LibraryService, TwoDownloadsOfOneItemMakeOneRequest) {
    const QByteArray bytes(200000, 'w');
    const LibraryItemPtr item = serve(bytes, sha256Of(bytes), bytes.size());
    std::vector<double> heard;
    LibraryDownloads& downloads = container.notifier(libraryDownloadsProvider);
    QFuture<void> first = downloads.download(item);
    // Asked for before the event loop has run for the first download, so this call meets it still
    // under way.
    QFuture<void> second = library()->download(item, [&](double value) { heard.push_back(value); });
    EXPECT_TRUE(container.read(libraryDownloadsProvider).contains("sea/wave"));
    await(first);
    await(second);
    EXPECT_EQ(server.callsTo("/cdn/library/video/wave.mp4").size(), 1u);
    EXPECT_TRUE(heard.empty()) << "the second caller joins; its progress callback is not used";
    QFile file(media("sea/wave.mp4"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_TRUE(library()->isDownloaded(*item));
    EXPECT_TRUE(container.read(libraryDownloadsProvider).isEmpty());
}

TEST_F(LibraryService, AStalledDownloadTimesOutAndCanBeRetried) {
    const QByteArray bytes(3000, 's');
    const LibraryItemPtr item = serve(bytes, sha256Of(bytes), bytes.size());
    // A copy of the handler that serve() installed; the stalling one falls back on it, and it is
    // put back for the retry.
    const auto normal = server.answer;
    server.answer = [&](const HttpCall& call) {
        if (call.path() != "/cdn/library/video/wave.mp4") return normal(call);
        // A third of the 3000 bytes is sent and 2000 stay missing, so the fixture's idle timeout
        // of 2000 ms has to end the wait.
        return HttpReply{.status = 200, .body = bytes.left(1000), .headers = {}, .missing = 2000};
    };
    EXPECT_THROW(await(library()->download(item, nullptr)), std::exception);
    EXPECT_FALSE(QFileInfo::exists(media("sea/wave.mp4.part"))) << "the timed-out download leaves no part file";
    server.answer = normal;
    await(library()->download(item, nullptr));
    EXPECT_TRUE(library()->isDownloaded(*item));
    EXPECT_EQ(server.callsTo("/cdn/library/video/wave.mp4").size(), 2u);
}

TEST_F(LibraryService, AFolderThatLeadsOutOfCollectionsGetsNoFile) {
    const QByteArray bytes(1000, 'l');
    const LibraryItemPtr item = serve(bytes, sha256Of(bytes), bytes.size());
    QTemporaryDir elsewhere;
    // The link stands where the item's own folder would be, so a file written to sea/ would land
    // outside the media root.
    ASSERT_TRUE(QFile::link(elsewhere.path(), media("sea")));
    EXPECT_THROW(await(library()->download(item, nullptr)), std::exception);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    // The refusal comes before the network: the video is not even asked for.
    EXPECT_TRUE(server.callsTo("/cdn/library/video/wave.mp4").empty());
}

TEST(LibraryAddress, AContentBaseThatIsNotHttpsLeavesTheServiceOff) {
    QTemporaryDir folder;
    auto preferences = std::make_shared<PreferenceStore>(folder.filePath("p.ini"));
    preferences->setText(ServiceAddresses::libraryBaseUrlKey, "http://content.example.org");
    state::Container container({preferenceStoreProvider.overrideWithValue(preferences),
                                mediaRootProvider.overrideWithValue(folder.path())});
    EXPECT_TRUE(container.read(serviceAddressesProvider).libraryBaseUrl.isEmpty());
    // Plain http is kept for a loopback address. A second container is built so that the address
    // is worked out afresh from the changed preference.
    preferences->setText(ServiceAddresses::libraryBaseUrlKey, "http://127.0.0.1:9/cdn");
    state::Container local({preferenceStoreProvider.overrideWithValue(preferences)});
    EXPECT_EQ(local.read(serviceAddressesProvider).libraryBaseUrl, QUrl("http://127.0.0.1:9/cdn"));
}
