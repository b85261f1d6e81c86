// Announcement pictures kept whole: refreshes that overlap, downloads to one file, and a list
// whose pictures would fill the disk.
#include "home/AnnouncementsArea.h"
#include "home/AnnouncementsNotifier.h"
#include "home/AnnouncementsRepository.h"
#include "home/AnnouncementsView.h"
#include "net/MediaDownload.h"
#include "settings/PreferenceStore.h"
#include "settings/ServiceAddresses.h"
#include "state/Container.h"

#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace brivon;
using namespace brivon::testing;

namespace {

// An API on loopback whose lists answer at once, by their "lang", and whose pictures answer in
// the order asked, each ended by closing its connection (no length declared): the first sends
// the first half of `slow` and the rest only once a later picture answer has ended (or after a
// second when none comes); every later one sends `cut` and closes, a whole answer as far as HTTP
// can tell.
class RacingPictureApi {
public:
    QMap<QString, QByteArray> lists;
    const QByteArray slow = QByteArray(48 * 1024, 'A');
    const QByteArray cut = QByteArray(20 * 1024, 'B');
    QStringList languagesAsked;
    int pictureRequests = 0;

    RacingPictureApi() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, &fallback_, [this, socket] { read(*socket); });
            }
        });
        fallback_.setSingleShot(true);
        fallback_.setInterval(1000);
        QObject::connect(&fallback_, &QTimer::timeout, [this] { finishSlow(); });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

private:
    void read(QTcpSocket& socket) {
        QByteArray& buffer = pending_[&socket];
        buffer += socket.readAll();
        if (!buffer.contains("\r\n\r\n")) return;
        const QUrl target = QUrl::fromEncoded(buffer.left(buffer.indexOf("\r\n")).split(' ').value(1));
        pending_.remove(&socket);
        if (target.path() == "/api/v1/announcements") {
            const QString language = QUrlQuery(target).queryItemValue("lang");
            languagesAsked.append(language);
            const QByteArray body = lists.value(language, "[]");
            socket.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket.disconnectFromHost();
            return;
        }
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n";
        if (++pictureRequests == 1) {
            socket.write(head + slow.left(slow.size() / 2));
            slowSocket_ = &socket;
            fallback_.start();
            return;
        }
        QObject::connect(&socket, &QTcpSocket::disconnected, &fallback_, [this] { finishSlow(); });
        socket.write(head + cut);
        socket.disconnectFromHost();
    }

    void finishSlow() {
        fallback_.stop();
        if (!slowSocket_) return;
        slowSocket_->write(slow.mid(slow.size() / 2));
        slowSocket_->disconnectFromHost();
        slowSocket_ = nullptr;
    }

    QTcpServer server_;
    QMap<QTcpSocket*, QByteArray> pending_;
    QPointer<QTcpSocket> slowSocket_;
    QTimer fallback_;
};

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a picture file holds, told briefly: its size and its bytes of each answer and of none.
std::string described(const QByteArray& bytes) {
    return QString("%1 bytes: %2 'A', %3 'B', %4 zeros")
        .arg(bytes.size())
        .arg(bytes.count('A'))
        .arg(bytes.count('B'))
        .arg(bytes.count('\0'))
        .toStdString();
}

QByteArray oneCard(const QString& title) {
    return QString(R"([{"id":"n","title":"%1","imageUrl":"/img/n.png","imageVersion":"1"}])").arg(title).toUtf8();
}

}  // namespace

// Two refreshes for one folder, the second in another language: started together, or the second
// once the first's picture is half written. The first gives none and keeps nothing; the picture
// kept is one answer's bytes whole, and the second's list is the one stored.
TEST(AnnouncementsKeptWhole, ANewerRefreshSupersedesTheOlderAndThePictureKeptIsOneAnswerWhole) {
    for (const bool whileThePictureArrives : {true, false}) {
        SCOPED_TRACE(whileThePictureArrives ? "the second while the first's picture arrives" : "both together");
        QTemporaryDir dir;
        const QString folder = dir.path() + "/announcements";
        RacingPictureApi api;
        api.lists = {{"de", oneCard("Neu")}, {"en", oneCard("New")}};
        AnnouncementsRepository repository(QUrl(api.base()), [folder] { return folder; }, AnnouncementsRepository::Timeouts{});
        const QString picture = folder + "/n-1.img";

        QFuture<std::optional<AnnouncementList>> first = repository.refresh("de", "linux");
        if (whileThePictureArrives) {
            ASSERT_TRUE(runUntil([&] { return QFileInfo(picture + ".part").size() >= api.slow.size() / 2; }));
        }
        const std::optional<AnnouncementList> second = await(repository.refresh("en", "linux"));
        ASSERT_TRUE(runUntil([&] { return first.isFinished(); }));
        drainEvents();
        const QByteArray kept = bytesOf(picture);
        EXPECT_TRUE(kept == api.slow || kept == api.cut) << "no answer's bytes: " << described(kept);
        EXPECT_FALSE(QFileInfo::exists(picture + ".part"));
        EXPECT_FALSE(first.result()) << "the older refresh gives none";
        ASSERT_TRUE(second) << "the newer refresh brings its list";
        ASSERT_EQ(second->size(), 1u);
        EXPECT_EQ(second->front().title, "New");
        EXPECT_EQ(second->front().imagePath, picture);
        // What the next start shows: the older refresh wrote nothing once superseded.
        EXPECT_EQ(repository.cached(), *second);
    }
}

// At start the stored language is read after the holder is first built: the service is asked
// once, in that language (the app's default when none is chosen and the system names none), and
// the home screen shows that list with its picture whole.
TEST(AnnouncementsKeptWhole, AtStartTheListIsAskedForOnceInTheChosenLanguageAndShown) {
    struct Case {
        const char* chosen;
        const char* asked;
    };
    for (const Case& start : {Case{"pt", "pt"}, Case{nullptr, "en"}}) {
        SCOPED_TRACE(start.chosen ? start.chosen : "none chosen");
        // Its ctest entry runs with LC_ALL=C; by hand in another locale this row has nothing to show.
        if (!start.chosen && QLocale::system().language() != QLocale::C) continue;
        QTemporaryDir dir;
        RacingPictureApi api;
        api.lists = {{"pt", oneCard("Novo")}, {"en", oneCard("New")}, {"C", oneCard("C")}};
        auto preferences = std::make_shared<PreferenceStore>(dir.filePath("preferences.ini"));
        if (start.chosen) preferences->setText("locale", start.chosen);
        state::Container container({announcementsFolderProvider.overrideWithValue(dir.path() + "/announcements"),
                                    serviceAddressesProvider.overrideWithValue(ServiceAddresses{.apiBaseUrl = QUrl(api.base())}),
                                    preferenceStoreProvider.overrideWithValue(preferences)});
        AnnouncementsArea area(container, false);
        const bool shownWithItsPicture =
            runUntil([&] { return area.view() && container.read(announcementsProvider).front().imagePath; });
        EXPECT_EQ(api.languagesAsked, QStringList{start.asked});
        ASSERT_TRUE(shownWithItsPicture);
        const AnnouncementList shown = container.read(announcementsProvider);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown.front().title, QString(start.asked) == "pt" ? "Novo" : "New");
        EXPECT_EQ(area.view()->count(), 1);
        EXPECT_TRUE(bytesOf(*shown.front().imagePath) == api.slow) << described(bytesOf(*shown.front().imagePath));
    }
}

// Two downloads to one file, the first answer slow and the second cut: the second waits for the
// first, so each writes its own ".part" in turn and the file is always one answer whole.
TEST(DownloadsToOneFile, ASecondDownloadWaitsForTheOneInFlight) {
    QTemporaryDir dir;
    RacingPictureApi api;
    const QString target = dir.filePath("picture.img");
    const QUrl url(api.base() + "/img/p.png");
    MediaDownload first(url, target, {.keepFree = 0});
    MediaDownload second(url, target, {.keepFree = 0});
    std::vector<MediaDownload::Outcome> outcomes;
    QByteArray keptAfterFirst;
    QObject::connect(&first, &MediaDownload::finished, [&](const MediaDownload::Outcome& outcome) {
        outcomes.push_back(outcome);
        keptAfterFirst = bytesOf(target);
    });
    QObject::connect(&second, &MediaDownload::finished, [&](const MediaDownload::Outcome& outcome) { outcomes.push_back(outcome); });
    ASSERT_TRUE(runUntil([&] { return outcomes.size() == 2; }));
    EXPECT_TRUE(outcomes[0].ok) << outcomes[0].error.toStdString();
    EXPECT_TRUE(outcomes[1].ok) << outcomes[1].error.toStdString();
    EXPECT_TRUE(keptAfterFirst == api.slow) << "the first answer whole, not " << described(keptAfterFirst);
    EXPECT_TRUE(bytesOf(target) == api.cut) << "then the second, whole, not " << described(bytesOf(target));
    EXPECT_FALSE(QFileInfo::exists(target + ".part"));
}

namespace {

// The repository over a folder that is a small disk of its own where the test may mount one;
// every picture the list names has `pictureBytes` bytes.
class AnnouncementPicturesOnADisk : public ::testing::Test {
protected:
    void serve(int count, qint64 pictureBytes) {
        picture = QByteArray(pictureBytes, 'p');
        QJsonArray cards;
        for (int i = 0; i < count; ++i)
            cards.append(QJsonObject{{"id", QString("a%1").arg(i)},
                                     {"title", QString("Card %1").arg(i)},
                                     {"imageUrl", QString("/img/%1.png").arg(i)},
                                     {"imageVersion", "1"}});
        list = QJsonDocument(cards).toJson(QJsonDocument::Compact);
        api.answer = [this](const HttpCall& call) {
            if (call.path() == "/api/v1/announcements") return HttpReply::json(200, list);
            return HttpReply{.status = 200, .body = picture, .headers = {{"Content-Type", "image/png"}}};
        };
    }
    qint64 freeBytes() const { return QStorageInfo(folder).bytesAvailable(); }
    QStringList pictures() const { return QDir(folder).entryList({"*.img"}, QDir::Files, QDir::Name); }
    qint64 picturesBytes() const {
        qint64 total = 0;
        for (const QFileInfo& file : QDir(folder).entryInfoList({"*.img"}, QDir::Files)) total += file.size();
        return total;
    }

    QTemporaryDir dir;
    const QString folder = dir.path() + "/announcements";
    const qint64 reserve = MediaDownload::Limits{}.keepFree;
    LoopbackHttpServer api;
    QByteArray list;
    QByteArray picture;
    AnnouncementsRepository repository{QUrl(api.base()), [this] { return folder; }, AnnouncementsRepository::Timeouts{}};
};

}  // namespace

// Lists whose pictures pass the bound in bytes or in number, on a disk with room for the bound
// and the reserve: the first cards have their pictures, those past the bound none, said once.
TEST_F(AnnouncementPicturesOnADisk, PicturesPastTheListsBoundAreNotFetched) {
    struct Case {
        int count;
        qint64 pictureBytes;
        int kept;
    };
    constexpr qint64 mb = 1024 * 1024;
    SmallDisk disk(folder, reserve + AnnouncementsRepository::maxListPictureBytes + 64 * mb);
    if (!disk.isTmpfs() && freeBytes() < reserve + AnnouncementsRepository::maxListPictureBytes + 16 * mb)
        GTEST_SKIP() << "no disk of the test's own and too little room here";
    for (const Case& bound : {Case{30, 3 * mb, int(AnnouncementsRepository::maxListPictureBytes / (3 * mb))},
                              Case{60, 10 * 1024, AnnouncementsRepository::maxListPictures}}) {
        SCOPED_TRACE(bound.count);
        for (const QString& name : QDir(folder).entryList(QDir::Files)) QFile::remove(folder + '/' + name);
        serve(bound.count, bound.pictureBytes);
        LogCapture log;
        const std::optional<AnnouncementList> shown = await(repository.refresh("en", "linux"));
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->size(), std::size_t(bound.count));
        for (int i = 0; i < bound.count; ++i)
            EXPECT_EQ((*shown)[std::size_t(i)].imagePath.has_value(), i < bound.kept) << "card " << i;
        EXPECT_EQ(pictures().size(), bound.kept);
        EXPECT_LE(picturesBytes(), AnnouncementsRepository::maxListPictureBytes);
        EXPECT_EQ(log.lines().filter("[avisos] as imagens da lista passam do limite").size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_EQ(repository.cached(), *shown);
    }
}

// A disk with room for a few pictures over the reserve: the refresh stops there and fails, the
// disk keeps the reserve the app's other downloads keep, and the pictures stored before stay.
TEST_F(AnnouncementPicturesOnADisk, PicturesLeaveTheDownloadsReserveFree) {
    constexpr qint64 mb = 1024 * 1024;
    SmallDisk disk(folder, reserve + 10 * mb);
    if (!disk.isTmpfs()) GTEST_SKIP() << "needs a disk of the test's own (private mounts)";
    serve(20, 2 * mb);
    EXPECT_FALSE(await(repository.refresh("en", "linux")));
    EXPECT_GE(freeBytes(), reserve);
    EXPECT_FALSE(pictures().isEmpty()) << "the pictures stored before the failure stay";
    EXPECT_LT(pictures().size(), 20);
    EXPECT_FALSE(QFileInfo::exists(folder + "/list.json"));
}
