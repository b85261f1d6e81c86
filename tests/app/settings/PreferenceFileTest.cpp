// The preference file: read and written in the INI form QSettings uses, never lost to a full disk
// (the test fills a small disk of its own), and neither waited on nor replaced where a FIFO or a
// link to a device stands in its place.
#include "LogCapture.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include "settings/PreferenceStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>

using namespace brivon;
using namespace brivon::testing;

namespace {

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every key and value of the file as a fresh QSettings reads it.
QMap<QString, QVariant> readByQSettings(const QString& path) {
    const QSettings settings(path, QSettings::IniFormat);
    QMap<QString, QVariant> values;
    for (const QString& key : settings.allKeys()) values.insert(key, settings.value(key));
    return values;
}

const QString prefix = PreferenceStore::keyPrefix;

// What QSettings itself writes: several groups, keys it escapes, texts it quotes or escapes, a
// list, and types it keeps as "@" forms.
QMap<QString, QVariant> writtenByQSettings(const QString& path) {
    const QMap<QString, QVariant> values{
        {prefix + "locale", QString("pt")},
        {prefix + "deviceName", QString(" Palco, sala 2 = \"ção\" 🎥 ")},
        {prefix + "oscEnabled", true},
        {prefix + "oscPort", 9000},
        {prefix + "analyticsEnabled", false},
        {prefix + "stationEnabled", true},
        {prefix + "knownStations", QString(R"([{"name":"Sala","host":"10.0.0.7","port":47100,"output":"out-1"}])")},
        {prefix + "kel_analytics.queue", QString(R"({"events":[{"name":"a;b"}],"at":"2026-01-01T00:00:00Z"})")},
        {prefix + "kel_platform.inbox.client id/user|1", QString("@at the start\ttab\\back")},
        {prefix + "nativeOutput", false},
        {QStringLiteral("topLevel"), QString("in [General]")},
        {QStringLiteral("General/odd"), QString("a group named General")},
        {QStringLiteral("host/window rect"), QRect(1, 2, 300, 400)},
        {QStringLiteral("host/bytes"), QByteArray("\x00\x01\xff(", 4)},
        {QStringLiteral("host/list"), QStringList{"one", "two, three"}},
        {QStringLiteral("host/map"), QVariantMap{{"k", 1}}},
    };
    QSettings settings(path, QSettings::IniFormat);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) settings.setValue(it.key(), it.value());
    settings.sync();
    EXPECT_EQ(settings.status(), QSettings::NoError);
    return values;
}

TEST(PreferenceFile, AFileQSettingsWroteReadsUnchangedAndTheStoresFileReadsBackThroughQSettings) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Brivon.ini");
    const QMap<QString, QVariant> written = writtenByQSettings(path);
    ASSERT_EQ(readByQSettings(path), written) << "QSettings reads its own file back";

    PreferenceStore store(path);
    EXPECT_EQ(store.text("locale"), "pt");
    EXPECT_EQ(store.text("deviceName"), written.value(prefix + "deviceName").toString());
    EXPECT_EQ(store.flag("oscEnabled"), true);
    EXPECT_EQ(store.integer("oscPort"), 9000);
    EXPECT_EQ(store.flag("analyticsEnabled"), false);
    EXPECT_EQ(store.text("knownStations"), written.value(prefix + "knownStations").toString());
    EXPECT_EQ(store.text("kel_analytics.queue"), written.value(prefix + "kel_analytics.queue").toString());
    EXPECT_EQ(store.text("kel_platform.inbox.client id/user|1"), "@at the start\ttab\\back");

    // One change rewrites the whole file: every other key reads back as it was, types included.
    store.setText("stationId", "0123456789abcdef0123456789abcdef");
    store.remove("nativeOutput");
    QMap<QString, QVariant> expected = written;
    expected.insert(prefix + "stationId", QString("0123456789abcdef0123456789abcdef"));
    expected.remove(prefix + "nativeOutput");
    const QMap<QString, QVariant> reread = readByQSettings(path);
    EXPECT_EQ(reread.keys(), expected.keys());
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        // INI files keep booleans and numbers as text.
        const QVariant value = it.value();
        const bool asText = value.typeId() == QMetaType::Bool || value.typeId() == QMetaType::Int;
        EXPECT_EQ(reread.value(it.key()), asText ? QVariant(value.toString()) : value) << it.key().toStdString();
    }
    const PreferenceStore reopened(path);
    EXPECT_EQ(reopened.text("deviceName"), written.value(prefix + "deviceName").toString());
    EXPECT_EQ(reopened.flag("analyticsEnabled"), false);
    EXPECT_FALSE(reopened.contains("nativeOutput"));
}

TEST(PreferenceFile, ChangesOfAnotherWriterAreKeptAndSeen) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Brivon.ini");
    PreferenceStore first(path);
    PreferenceStore second(path);
    first.setText("locale", "es");
    EXPECT_EQ(second.text("locale"), "es");
    second.setText("locale", "it");
    EXPECT_EQ(first.text("locale"), "it") << "a change of the same size, as fast as it comes";
    {
        QSettings host(path, QSettings::IniFormat);
        host.setValue(prefix + "nativeOutput", false);
    }
    first.setFlag("oscEnabled", true);
    EXPECT_EQ(PreferenceStore(path).flag("nativeOutput"), false);
    EXPECT_EQ(PreferenceStore(path).text("locale"), "it");
}

// The configuration folder of the user's store in this process, set once: QSettings keeps the
// first one it is given.
QString configHome() {
    static QTemporaryDir dir;
    static const bool set = qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    Q_UNUSED(set);
    return dir.path();
}

// What the user's store did, opened as the app and the host open it.
struct OpenedStore {
    std::optional<QString> locale;
    bool analytics = false;
    bool changeRefused = false;
    bool changeHolds = false;
};

OpenedStore openUserStore() {
    OpenedStore opened;
    PreferenceStore store;
    opened.locale = store.text("locale");
    opened.analytics = store.flag("analyticsEnabled").value_or(true);
    try {
        store.setText("locale", "pt");
    } catch (const PreferenceStoreError&) {
        opened.changeRefused = true;
    }
    opened.changeHolds = store.hasUnsavedChanges() && store.text("locale") == "pt";
    return opened;
}

TEST(PreferenceFile, TheUserFileIsWhereQSettingsKeepsIt) {
    EXPECT_EQ(PreferenceStore::userFilePath(), configHome() + "/Brivon/Brivon.ini");
    EXPECT_EQ(PreferenceStore::userFilePath(),
              QSettings(QSettings::IniFormat, QSettings::UserScope, "Brivon", "Brivon").fileName());
}

// A FIFO (which QSettings would wait on for a writer for ever) or a link to one or to a device in
// the file's place: the store opens at once with the defaults, and a change is kept unwritten
// rather than written into it or over it.
TEST(PreferenceFile, AFifoOrALinkToADeviceInItsPlaceIsNeitherWaitedOnNorReplaced) {
    const struct {
        const char* what;
        std::function<void(const QString& path, const QString& fifo)> make;
    } cases[] = {
        {"a FIFO", [](const QString& path, const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
        {"a link to a FIFO",
         [](const QString& path, const QString& fifo) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
             ASSERT_TRUE(QFile::link(fifo, path));
         }},
        {"a link to a device", [](const QString& path, const QString&) { ASSERT_TRUE(QFile::link("/dev/null", path)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = configHome() + "/Brivon";
        const QString path = folder + "/Brivon.ini";
        const QString fifo = configHome() + "/elsewhere.fifo";
        QDir(folder).removeRecursively();
        QFile::remove(fifo);
        ASSERT_TRUE(QDir().mkpath(folder));
        c.make(path, fifo);
        struct stat made {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &made), 0);
        const QString pipe = S_ISFIFO(made.st_mode) ? path : fifo;
        // A reader that sees whatever is written into the FIFO.
        const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

        auto opened = std::async(std::launch::async, openUserStore);
        if (opened.wait_for(hangBound) != std::future_status::ready) {
            ADD_FAILURE() << "the store waits on the FIFO";
            // A writer that comes and goes lets each waiting open go on.
            for (int i = 0; i < 100 && opened.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++i)
                ::close(::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        }
        const OpenedStore store = opened.get();
        EXPECT_EQ(store.locale, std::nullopt);
        EXPECT_TRUE(store.analytics) << "the defaults hold";
        EXPECT_TRUE(store.changeRefused) << "never written over what is not a file";
        EXPECT_TRUE(store.changeHolds) << "the change holds for this run";

        struct stat left {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &left), 0);
        EXPECT_EQ(left.st_mode & S_IFMT, made.st_mode & S_IFMT) << "still the FIFO or the link it was";
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                  QStringList{"Brivon.ini"})
            << "no temporary file stays";
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
            ::close(reader);
        }
    }
}

// Brivon.ini as a user keeps it, on a disk with hardly any room.
class PreferencesOnAFullDisk : public ::testing::Test {
protected:
    PreferencesOnAFullDisk() {
        PreferenceStore setup(path());
        setup.setText("locale", "pt");
        setup.setText("deviceName", "Projetor da sala");
        setup.setFlag("oscEnabled", true);
        setup.setFlag("analyticsEnabled", false);
        setup.setFlag("stationEnabled", true);
        // Larger than the file-size limit that stands in for a full disk where no tmpfs can be made.
        setup.setText("knownStations", "[" + QString(R"({"name":"Sala","host":"10.0.0.7","port":47100},)").repeated(40) +
                                           R"({"name":"Palco","host":"10.0.0.8","port":47100}])");
        before = contentsOf(path());
    }

    QString path() const { return home.path() + "/.config/Brivon/Brivon.ini"; }
    QStringList filesBeside() const {
        return QDir(home.path() + "/.config/Brivon").entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QTemporaryDir root;
    QString homePath = root.filePath("home");
    SmallDisk disk{homePath};
    QDir home{homePath};
    QByteArray before;
};

TEST_F(PreferencesOnAFullDisk, AFailedWriteLeavesTheFileByteForByteLogsOnceAndTheChangeIsWrittenLater) {
    PreferenceStore store(path());
    LogCapture log;
    disk.fill();
    // The station writes its id at start, then other writers follow.
    EXPECT_THROW(store.setText("stationId", "0123456789abcdef0123456789abcdef"), PreferenceStoreError);
    EXPECT_THROW(store.setText("kel_analytics.queue", QString(3000, 'q')), PreferenceStoreError);
    EXPECT_THROW(store.setFlag("wirelessMirror", true), PreferenceStoreError);
    EXPECT_EQ(contentsOf(path()), before);
    EXPECT_EQ(filesBeside(), QStringList{"Brivon.ini"}) << "no temporary file stays";
    EXPECT_EQ(log.lines().filter("[settings]").size(), 1) << log.lines().join("\n").toStdString();
    EXPECT_TRUE(store.hasUnsavedChanges());
    EXPECT_EQ(store.text("stationId"), "0123456789abcdef0123456789abcdef") << "the change holds for this run";

    // Started again on the full disk: every preference is there, statistics still off.
    const PreferenceStore restarted(path());
    EXPECT_EQ(restarted.flag("analyticsEnabled"), false);
    EXPECT_EQ(restarted.text("deviceName"), "Projetor da sala");
    EXPECT_FALSE(restarted.contains("stationId"));

    disk.empty();
    store.setText("locale", "es");
    EXPECT_FALSE(store.hasUnsavedChanges());
    const PreferenceStore withRoom(path());
    EXPECT_EQ(withRoom.text("stationId"), "0123456789abcdef0123456789abcdef") << "waiting changes go with the next write";
    EXPECT_EQ(withRoom.flag("wirelessMirror"), true);
    EXPECT_EQ(withRoom.text("locale"), "es");
    EXPECT_EQ(withRoom.flag("analyticsEnabled"), false);
    EXPECT_EQ(withRoom.flag("oscEnabled"), true);
    EXPECT_EQ(log.lines().filter("[settings]").size(), 1);
}

}  // namespace
