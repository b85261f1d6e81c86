// The program itself, ended by a logout's SIGTERM while it works: during the import of a large
// archive it ends, keeps no project without its document, and what its quit had no time to
// delete goes at the next start; during a download whose folder turned read-only it ends with
// status 0 and lets go of the projects.
#include "MediaTestSupport.h"
#include "StreamingHttpServer.h"
#include "ZipBuilder.h"

#include "project/ProjectStaging.h"
#include "project/ProjectStore.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

namespace brivon::testing {
namespace {

// The program with a home of its own.
class Program {
public:
    Program(const QTemporaryDir& home, const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        environment.insert("XDG_CACHE_HOME", home.filePath(".cache"));
        environment.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        environment.remove("BRIVON_OUTPUT");
        environment.remove("BRIVON_WINDOW");
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QStringLiteral(BRIVON_PROGRAM), arguments);
    }
    ~Program() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // SIGTERM, then the end: true once it ended by itself with status 0.
    ::testing::AssertionResult terminate() {
        process_.terminate();
        if (!runUntil([&] { return process_.state() == QProcess::NotRunning; })) return ::testing::AssertionFailure() << "still running";
        if (process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "ended with status " << process_.exitStatus() << ", code " << process_.exitCode();
    }

private:
    QProcess process_;
};

QStringList stagingIn(const QString& documents) {
    return QDir(documents).entryList({ProjectStaging::marker + '*'}, QDir::Dirs | QDir::Hidden);
}

QStringList partsBelow(const QString& folder) {
    QStringList parts;
    QDirIterator files(folder, {"*.part"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) parts << files.next();
    return parts;
}

int filesBelow(const QString& folder) {
    int count = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        ++count;
    }
    return count;
}

TEST(QuitDuringImport, ASigtermEndsTheProgramAndTheNextStartLeavesNothingBehind) {
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.filePath("run")));
    QFile(home.filePath("run")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString documents = home.filePath("Documents");

    // A project's document as the program writes it, and thousands of media files.
    MediaRoot scratch;
    const auto store = scratch.store();
    ProjectStore projects(store, std::make_shared<MediaLibrary>(store), [] { return englishMessages(); });
    const ProjectPtr show = await(projects.create("Many"));
    ZipBuilder zip;
    zip.file("project.json", scratch.read("projects/" + show->id + "/project.json"));
    const QByteArray bytes(4096, 'm');
    for (int i = 0; i < 4000; ++i) zip.file(QStringLiteral("media/%1.bin").arg(i, 5, 10, QLatin1Char('0')), bytes, false);
    const QString archive = home.filePath("many.brvn");
    zip.write(archive);

    {
        Program importing(home, {archive});
        ASSERT_TRUE(runUntil([&] { return filesBelow(documents) > 100; })) << "the import never began";
        EXPECT_TRUE(importing.terminate()) << "a SIGTERM ends the program";
    }
    const QDir folders(documents + "/projects");
    for (const QString& folder : folders.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        EXPECT_TRUE(QFileInfo::exists(folders.filePath(folder + "/project.json"))) << "a project without its document: " << folder.toStdString();

    // Whatever the quit had no time to delete goes with the next start's listing; so does this
    // one, which a killed import would have left, and which tells that the start got that far.
    scratch.write(documents + "/" + ProjectStaging::marker + "lk-kkkkkk/project/media/0.bin", bytes);
    Program next(home, {});
    EXPECT_TRUE(runUntil([&] { return stagingIn(documents).isEmpty(); })) << stagingIn(documents).join(' ').toStdString();
    EXPECT_TRUE(next.terminate());
    for (const QString& folder : folders.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        EXPECT_TRUE(QFileInfo::exists(folders.filePath(folder + "/project.json"))) << folder.toStdString();
}

// An announcement's picture is being written when its folder turns read-only (a disk remounted
// after an error); then the user logs out.
TEST(QuitDuringDownload, APartThatCannotBeRemovedLetsTheProgramEndWithStatusZero) {
    if (qEnvironmentVariable("TESTENV_PRIVATE_MOUNTS") != "1") GTEST_SKIP() << "needs a mount namespace of its own";
    StreamingHttpServer server([](const QString& path) {
        if (path == "/api/v1/announcements")
            return StreamedAnswer{.prefix = R"([{"id":"a","title":"Hello","imageUrl":"/img/a.png","imageVersion":"1"}])"};
        return StreamedAnswer{.headers = "Content-Type: image/png\r\n", .declared = 4 << 20, .prefix = QByteArray(64 * 1024, 'p'),
                              .stalls = true};
    });
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.filePath("run")));
    QFile(home.filePath("run")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSettings(home.filePath(".config/Brivon/Brivon.ini"), QSettings::IniFormat).setValue("preferences/apiBaseUrl", server.base());

    Program program(home, {});
    QStringList parts;
    ASSERT_TRUE(runUntil([&] { return !(parts = partsBelow(home.path())).isEmpty() && QFileInfo(parts.front()).size() > 0; }))
        << "the picture's download never began";
    const QString folder = QFileInfo(parts.front()).path();
    ASSERT_EQ(QProcess::execute("mount", {"--bind", folder, folder}), 0);
    ASSERT_EQ(QProcess::execute("mount", {"-o", "remount,bind,ro", folder}), 0);
    EXPECT_TRUE(program.terminate());
    EXPECT_FALSE(QFileInfo::exists(home.filePath("Documents/projects.lock"))) << "the projects are let go";
    QProcess::execute("umount", {folder});
}

}  // namespace
}  // namespace brivon::testing
