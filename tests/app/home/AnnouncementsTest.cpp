/*
 * Checks announcement cards on their way from the service's answer to the screen. One group of
 * tests runs the repository against a loopback server: a refresh fetches the list and its pictures
 * and stores both in a folder, from which `cached` gives them back. The other builds the area over
 * a folder and follows the cards through the state container into the carousel. There the cached
 * list has to be written before the area is built, because the area shows it at once. A single
 * test between them looks at links alone.
 */
#include "home/AnnouncementsArea.h"
#include "home/AnnouncementsNotifier.h"
#include "home/AnnouncementsRepository.h"
#include "home/AnnouncementsView.h"
#include "theme/BrivonTheme.h"
#include "settings/ServiceAddresses.h"
#include "state/Container.h"

#include "LoopbackHttpServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brivon;
using namespace brivon::testing;

namespace {

// The tests that serve these bytes look at file names, paths and request counts, and never compare
// a stored picture with them.
const QByteArray pngBytes = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(64, 'p');

// A cache folder and an API on loopback; pictures are served under "/img/".
class Announcements : public ::testing::Test {
protected:
    Announcements() : repository(QUrl(api.base()), [this] { return folder(); }, AnnouncementsRepository::Timeouts{}) {
        // The handler reads `list` and `pictureStatus` at each request, so a test changes the
        // service's answer between two refreshes just by assigning them.
        api.answer = [this](const HttpCall& call) {
            if (call.path() == "/api/v1/announcements") return HttpReply::json(200, list);
            if (call.path().startsWith("/img/") && pictureStatus == 200)
                return HttpReply{.status = 200, .body = pngBytes, .headers = {}};
            // Any other path ends here too, so with the default status an unexpected request gets
            // 200 and an empty body. Tests that forbid a request therefore count the calls.
            return HttpReply{.status = pictureStatus};
        };
    }

    // A level below the temporary folder, so that a file written one step above the cache still
    // lands in `dir`, where a test can look for it.
    QString folder() const { return dir.path() + "/announcements"; }
    std::optional<AnnouncementList> refresh() { return await(repository.refresh("pt", "linux")); }
    // Sorted by name, so that it compares with a fixed list; list.json does not match the filter.
    QStringList pictures() const { return QDir(folder()).entryList({"*.img"}, QDir::Files, QDir::Name); }

    QTemporaryDir dir;
    LoopbackHttpServer api;
    QByteArray list;
    int pictureStatus = 200;
    // Declared after `api` because its initializer asks for the server's address; members are
    // built in the order of declaration. It is also destroyed before the server and the folder.
    AnnouncementsRepository repository;
};

}  // namespace

// A missing picture does not fail the refresh: the card comes without a path and nothing is stored
// for it. The list is the same the second time, so the second request for the picture shows that
// the failure was not remembered.
TEST_F(Announcements, APictureAnswered404IsTriedAgainOnTheNextRefresh) {
    list = R"([{"id":"a","title":"Hello","imageUrl":"/img/a.png","imageVersion":"1"}])";
    pictureStatus = 404;
    std::optional<AnnouncementList> first = refresh();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 1u);
    EXPECT_FALSE(first->front().imagePath);
    EXPECT_TRUE(pictures().isEmpty());
    const HttpCall& call = api.callsTo("/api/v1/announcements").front();
    EXPECT_EQ(QUrlQuery(QUrl::fromEncoded(call.target)).query(), "lang=pt&platform=linux");

    pictureStatus = 200;
    std::optional<AnnouncementList> second = refresh();
    ASSERT_TRUE(second);
    // The file is named after the id and the image version: "a" and "1" give a-1.img.
    EXPECT_EQ(second->front().imagePath, folder() + "/a-1.img");
    EXPECT_EQ(api.callsTo("/img/a.png").size(), 2u);
    EXPECT_EQ(repository.cached(), *second) << "the cache gives the same list with its picture";
}

TEST_F(Announcements, ANewImageVersionReplacesTheOldPicture) {
    list = R"([{"id":"a","imageUrl":"/img/a.png","imageVersion":"1"},{"id":"b","imageUrl":"/img/b.png","imageVersion":"7"}])";
    ASSERT_TRUE(refresh());
    EXPECT_EQ(pictures(), (QStringList{"a-1.img", "b-7.img"}));
    list = R"([{"id":"a","imageUrl":"/img/a.png","imageVersion":"2"}])";
    const std::optional<AnnouncementList> next = refresh();
    ASSERT_TRUE(next);
    EXPECT_EQ(pictures(), QStringList{"a-2.img"}) << "the old version and the announcement that went are deleted";
    // One request for each version of the picture, counted over both refreshes.
    EXPECT_EQ(api.callsTo("/img/a.png").size(), 2u);
}

TEST_F(Announcements, AListThatCannotBeReadKeepsTheCache) {
    list = R"([{"id":"a","title":"Kept","imageUrl":"/img/a.png","imageVersion":"1"}])";
    ASSERT_TRUE(refresh());
    QFile stored(folder() + "/list.json");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray before = stored.readAll();
    // Closed here so that it can be opened again after the loop, which then reads what the file
    // holds by that time.
    stored.close();
    // One bad entry rejects the whole list, even after a good one. The others have a number as
    // title, an object in place of the array, and an array entry that is no object. A title may be
    // absent, as other lists here show, but not of another type.
    for (const QByteArray& broken : {QByteArray(R"([{"id":"a"},{"title":"no id"}])"), QByteArray(R"([{"id":"a","title":5}])"),
                                    QByteArray(R"({"id":"a"})"), QByteArray("[1]")}) {
        list = broken;
        EXPECT_FALSE(refresh()) << broken.constData();
    }
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), before);
    ASSERT_EQ(repository.cached().size(), 1u);
    EXPECT_EQ(repository.cached().front().title, "Kept");
    EXPECT_EQ(pictures(), QStringList{"a-1.img"});
}

TEST_F(Announcements, PicturesComeOnlyFromTheApiHostAndNeverNameAFileOutsideTheCache) {
    LoopbackHttpServer foreign;
    const QString other = QString("127.0.0.1:%1").arg(foreign.port());
    // The first five addresses name another server, climb with "..", or hold a backslash. In "e",
    // the "@" would turn the API's own host into user information if the text were simply appended
    // to the base address. The last two have a good address, but an id or version with a slash
    // that would end up in the file name.
    list = QString(R"([{"id":"a","imageUrl":"//%1/x.png","imageVersion":"1"},
                       {"id":"b","imageUrl":"http://%1/x.png","imageVersion":"1"},
                       {"id":"c","imageUrl":"/img/../x.png","imageVersion":"1"},
                       {"id":"d","imageUrl":"/img\\x.png","imageVersion":"1"},
                       {"id":"e","imageUrl":"@%1/x.png","imageVersion":"1"},
                       {"id":"../f","imageUrl":"/img/f.png","imageVersion":"1"},
                       {"id":"g","imageUrl":"/img/g.png","imageVersion":"a/b"}])")
               .arg(other)
               .toUtf8();
    const std::optional<AnnouncementList> shown = refresh();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), 7u);
    for (const Announcement& announcement : *shown) EXPECT_FALSE(announcement.imagePath) << announcement.id.toStdString();
    EXPECT_TRUE(foreign.calls.empty());
    EXPECT_EQ(api.calls.size(), 1u) << "only the list was asked for";
    EXPECT_TRUE(pictures().isEmpty());
    // Where "../f" would lead from the cache folder if the id were used as it stands.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/f-1.img"));
}

TEST(AnnouncementLinks, OnlyWebLinksOpen) {
    const auto link = [](const char* url) { return Announcement{.id = "a", .linkUrl = QString(url)}.openableLink().has_value(); };
    EXPECT_TRUE(link("https://example.org/news"));
    EXPECT_TRUE(link("http://example.org/news"));
    EXPECT_FALSE(link("file:///etc/passwd"));
    EXPECT_FALSE(link("javascript:alert(1)"));
    EXPECT_FALSE(link("smb://host/share"));
}

namespace {

// The holder and the area over a cache folder; the API is whatever the test names.
class AnnouncementsScreen : public ::testing::Test {
protected:
    std::unique_ptr<state::Container> engine(const QString& apiBase) {
        // The cache folder is `dir` itself, which already exists, so `cache` can write into it
        // without creating a folder first.
        return std::make_unique<state::Container>(std::vector<state::Override>{
            announcementsFolderProvider.overrideWithValue(dir.path()),
            serviceAddressesProvider.overrideWithValue(ServiceAddresses{.apiBaseUrl = QUrl(apiBase)})});
    }
    void cache(const QByteArray& text) {
        QFile file(dir.path() + "/list.json");
        // A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(AnnouncementsScreen, WithoutCacheOrServiceThereIsNoArea) {
    auto container = engine(QString());
    AnnouncementsArea area(*container, false);
    drainEvents();
    EXPECT_TRUE(area.isHidden());
    EXPECT_EQ(area.view(), nullptr);
}

TEST_F(AnnouncementsScreen, TheCachedListShowsFirstAndTheFetchedOneReplacesIt) {
    cache(R"([{"id":"old","title":"Cached"}])");
    LoopbackHttpServer api;
    api.answer = [](const HttpCall&) {
        return HttpReply::json(200, R"([{"id":"1","title":"One","body":"b","cta":"Go","linkUrl":"https://example.org"},
                                        {"id":"2","title":"Two"},{"id":"3","title":"Three"}])");
    };
    auto container = engine(api.base());
    AnnouncementsArea area(*container, true);
    // No events have run since the area was built, so the view can only come from the cached list.
    ASSERT_NE(area.view(), nullptr);
    EXPECT_EQ(area.view()->count(), 1);
    EXPECT_FALSE(area.view()->isAdvancing()) << "one card has no timer";
    ASSERT_TRUE(runUntil([&] { return area.view()->count() == 3; }));
    AnnouncementsView* view = area.view();
    EXPECT_FALSE(view->isAdvancing()) << "a new list neither starts nor stops the timer";
    // The first card does have a "cta" and a link, so the missing button comes from the compact
    // form.
    EXPECT_TRUE(view->findChildren<QPushButton*>().isEmpty()) << "no call to action in compact form";
    view->go(view->currentIndex() + 1, false);
    view->go(view->currentIndex() + 1, false);
    EXPECT_EQ(view->currentIndex(), 2);
    view->go(view->currentIndex() + 1, false);
    EXPECT_EQ(view->currentIndex(), 0) << "from the last back to the first";
    // An index below zero wraps as well: -1 is the last of the three cards. The second argument
    // marks a move made by hand, which starts the timer that the moves with false are not expected
    // to touch.
    view->go(-1, true);
    EXPECT_EQ(view->currentIndex(), 2);
    EXPECT_TRUE(view->isAdvancing()) << "a manual move restarts it";
}

// Saves pictures of the carousel when BRIVON_SCREENSHOT_DIR names a folder; skipped otherwise.
TEST_F(AnnouncementsScreen, Screenshots) {
    const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "BRIVON_SCREENSHOT_DIR not set";
    QImage picture(1280, 720, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 1280, 720);
    gradient.setColorAt(0, QColor("#1f6feb"));
    gradient.setColorAt(1, QColor("#8957e5"));
    painter.fillRect(picture.rect(), gradient);
    painter.end();
    // The name is the one that id "a" and version "1" get, so the cached card finds its picture
    // with no service. The format is given because the ".img" ending does not tell it.
    ASSERT_TRUE(picture.save(dir.path() + "/a-1.img", "PNG"));
    cache(R"([{"id":"a","title":"Winter collection is here","body":"Snow, lights and twelve new loops for the holidays. Download them from the effect library.","cta":"See the collection","linkUrl":"https://example.org","imageUrl":"/img/a.png","imageVersion":"1"},
              {"id":"b","title":"Tip: OSC control","body":"Drive scenes and the master from any console."}])");
    auto container = engine(QString());
    for (const bool compact : {false, true}) {
        QWidget host;
        buildBrivonTheme().applyTo(host);
        auto* column = new QVBoxLayout(&host);
        // The host owns the area and deletes it at the end of each round, while the container
        // outlives both rounds.
        auto* area = new AnnouncementsArea(*container, compact, &host);
        column->addWidget(area);
        column->addStretch();
        host.resize(compact ? 420 : 640, compact ? 200 : 700);
        host.show();
        QTest::qWait(1000);
        // Stands in for the pointer moving over the view, so that the picture shows it as it looks
        // when hovered.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(area->view(), &enter);
        drainEvents();
        EXPECT_TRUE(host.grab().save(QString("%1/announcements-%2.png").arg(folder).arg(compact ? "compact" : "full")));
    }
}
