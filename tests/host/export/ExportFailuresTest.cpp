// What the two exports (a project's .brvn archive and a video's file) tell of the failures of the
// disk, and what they leave in the user's folder: failures injected where the system would report
// them (a full disk, a folder that cannot be written) and folders really removed; exports killed
// (SIGKILL, in a child process) while they write, and the next start's clean-up.
#include "../../app/project/ProjectTestSupport.h"

#include "export/ExportFile.h"
#include "media/UnfinishedFiles.h"
#include "project/ProjectArchive.h"

#include <QCoreApplication>
#include <QProcess>

#include <csignal>

namespace brivon::testing {
namespace {

using Step = UnfinishedFile::Step;

const char* const childTest = "ExportChild.DISABLED_ExportsUntilKilled";
const char* const kindVariable = "BRIVON_TEST_EXPORT_KIND";
const char* const targetVariable = "BRIVON_TEST_EXPORT_TARGET";
const char* const rootVariable = "BRIVON_TEST_EXPORT_ROOT";
const char* const projectVariable = "BRIVON_TEST_EXPORT_PROJECT";
const char* const dataVariable = "BRIVON_TEST_EXPORT_DATA_HOME";

// Every name in the folder, hidden ones included, sorted.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// The records of unfinished writes in the app's state folder.
QStringList records() {
    return namesIn(UnfinishedFiles::appFolder());
}

class ExportFailures : public ProjectFixture {
protected:
    ExportFailures() {
        project = created("Show");
        media.write(ProjectStore::mediaDirOf(project->id) + "/wall.png", QByteArray(64 * 1024, 'w'));
    }

    // What the user reads of the .brvn export's failure; empty when it succeeded.
    QString brvnSays(const QString& target, const UnfinishedFile::Faults& faults = {}) {
        try {
            ProjectArchive::write(*media.store(), store.dirOf(project->id), *project, target, {}, faults);
            return {};
        } catch (...) {
            return englishMessages()->failure(std::current_exception());
        }
    }

    // What the user reads when the video export's file cannot be made or put in place; empty when
    // it was kept. `whileWriting` runs between the two, as the encoder writes.
    QString videoSays(const QString& target, const UnfinishedFile::Faults& faults = {},
                      const std::function<void()>& whileWriting = {}) {
        try {
            host::ExportFile file(target, faults);
            QFile out(file.temporary());
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("frames");
            out.close();
            if (whileWriting) whileWriting();
            QString error;
            FailureKind kind = FailureKind::Unexpected;
            return file.keep(&error, &kind) ? QString() : englishMessages()->failure(kind);
        } catch (...) {
            return englishMessages()->failure(std::current_exception());
        }
    }

    ProjectPtr project;
};

TEST_F(ExportFailures, EachExportSaysWhatTheDiskReported) {
    const QString fullDisk = "The disk is full.";
    const QString notWritable = "This folder cannot be written to.";
    const QString gone = "The folder no longer exists.";
    struct Case {
        const char* name;
        // The errno a step fails with; none: the folder is removed instead.
        std::optional<std::pair<Step, int>> fault;
        // The folder removed before the export, or while it writes.
        bool removedBefore = false;
        bool removedWhileWriting = false;
        QString said;
        // The video's file is written by the encoder, not through the steps of the archive.
        bool video = true;
    };
    const std::vector<Case> cases{
        {.name = "a full disk when the file is made", .fault = std::pair{Step::create, ENOSPC}, .said = fullDisk},
        {.name = "a full disk while writing", .fault = std::pair{Step::write, ENOSPC}, .said = fullDisk, .video = false},
        {.name = "a quota reached when synced", .fault = std::pair{Step::sync, EDQUOT}, .said = fullDisk, .video = false},
        {.name = "no right to write", .fault = std::pair{Step::create, EACCES}, .said = notWritable},
        {.name = "a read-only disk", .fault = std::pair{Step::create, EROFS}, .said = notWritable},
        {.name = "the folder removed before", .removedBefore = true, .said = gone},
        {.name = "the folder removed while writing", .removedWhileWriting = true, .said = gone},
    };
    for (const Case& c : cases) {
        for (const bool video : {false, true}) {
            if (video && !c.video) continue;
            SCOPED_TRACE(std::string(c.name) + (video ? " (video)" : " (.brvn)"));
            const QString folder = media.outside() + "/exports";
            const QString target = folder + (video ? "/clip.mp4" : "/show.brvn");
            media.write(target, "an older export");
            if (c.removedBefore) {
                ASSERT_TRUE(QDir(folder).removeRecursively());
            }
            bool removed = false;
            const auto removeFolder = [&] {
                if (removed) return;
                removed = QDir(folder).removeRecursively();
                EXPECT_TRUE(removed);
            };
            const UnfinishedFile::Faults faults = [&](Step step) {
                if (c.removedWhileWriting && step == Step::write) removeFolder();
                return c.fault && c.fault->first == step ? c.fault->second : 0;
            };
            const QString said = video ? videoSays(target, faults, c.removedWhileWriting ? removeFolder : std::function<void()>())
                                       : brvnSays(target, faults);
            EXPECT_EQ(said, c.said);
            if (c.removedBefore || c.removedWhileWriting) {
                EXPECT_FALSE(QFileInfo::exists(folder)) << "nothing was made again in its place";
            } else {
                EXPECT_EQ(namesIn(folder), QStringList{QFileInfo(target).fileName()}) << "nothing is left beside it";
                EXPECT_EQ(media.read(target), "an older export");
            }
            EXPECT_TRUE(records().isEmpty()) << records().join(' ').toStdString();
            QDir(folder).removeRecursively();
        }
    }
}

TEST_F(ExportFailures, AUsersFileNamedLikeATemporaryOneSurvivesTheExport) {
    const QString folder = media.outside() + "/exports";
    const QString own = media.write(folder + "/show.brvn.part", "the user's own notes");
    ASSERT_EQ(brvnSays(folder + "/show.brvn"), QString());
    EXPECT_EQ(media.read(own), "the user's own notes");
    EXPECT_EQ(namesIn(folder), (QStringList{"show.brvn", "show.brvn.part"}));
    QStringList entries = entriesOf(folder + "/show.brvn");
    entries.sort();
    EXPECT_EQ(entries, (QStringList{"media/wall.png", "project.json"}));
}

// Runs one export in a child process, killed (SIGKILL) while it writes.
void runKilled(const QString& kind, const QString& target, const QString& root, const QString& project) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kindVariable, kind);
    environment.insert(targetVariable, target);
    environment.insert(rootVariable, root);
    environment.insert(projectVariable, project);
    environment.insert(dataVariable, qEnvironmentVariable("XDG_DATA_HOME"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=") + childTest});
    ASSERT_TRUE(child.waitForFinished(static_cast<int>(hangBound.count())));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "killed while it wrote";
}

TEST(ExportChild, DISABLED_ExportsUntilKilled) {
    if (!qEnvironmentVariableIsSet(kindVariable)) GTEST_SKIP() << "run by the killed-export test";
    // The records go where the parent's start-up clean-up looks; this process's own home (the
    // temporary one the test main made) goes before the kill, which leaves nothing else of it.
    const QString home = qEnvironmentVariable("HOME");
    if (home.startsWith(QDir::tempPath() + '/')) QDir(home).removeRecursively();
    qputenv("XDG_DATA_HOME", qgetenv(dataVariable));
    const QString target = qEnvironmentVariable(targetVariable);
    if (qEnvironmentVariable(kindVariable) == "video") {
        host::ExportFile file(target);
        QFile out(file.temporary());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("the first frames");
        out.flush();
        ::raise(SIGKILL);
    }
    const auto store = std::make_shared<const MediaStore>(qEnvironmentVariable(rootVariable));
    ProjectStore projects(store, std::make_shared<MediaLibrary>(store), [] { return englishMessages(); });
    const QString id = qEnvironmentVariable(projectVariable);
    const ProjectPtr project = await(projects.load(id));
    ProjectArchive::write(*store, projects.dirOf(id), *project, target, {}, [](Step step) {
        if (step == Step::write) ::raise(SIGKILL);
        return 0;
    });
    ADD_FAILURE() << "the export ended";
}

TEST_F(ExportFailures, WhatAKilledExportLeftGoesAtTheNextStartAndNothingElse) {
    const QString folder = media.outside() + "/exports";
    media.write(folder + "/notes.txt", "the user's notes");
    runKilled("brvn", folder + "/show.brvn", media.root(), project->id);
    runKilled("video", folder + "/clip.mp4", media.root(), project->id);
    const QStringList left = namesIn(folder);
    ASSERT_EQ(left.size(), 3) << left.join(' ').toStdString();
    ASSERT_TRUE(left[0].startsWith(".clip.mp4.") && left[0].endsWith(".part")) << left[0].toStdString();
    ASSERT_TRUE(left[1].startsWith(".show.brvn.") && left[1].endsWith(".part")) << left[1].toStdString();
    ASSERT_EQ(records().size(), 2) << "each export remembered its file";

    // Someone else's file put under the video's name, by a rename: never the inode left there.
    const QString videoLeft = folder + '/' + left[0];
    ASSERT_EQ(::rename(QFile::encodeName(media.write(folder + "/other", "someone else's file")).constData(),
                       QFile::encodeName(videoLeft).constData()),
              0);
    // An export that runs holds its file.
    const host::ExportFile running(folder + "/running.mp4");

    EXPECT_EQ(UnfinishedFiles().removeAbandoned(), 1);
    EXPECT_EQ(namesIn(folder), (QStringList{left[0], QFileInfo(running.temporary()).fileName(), "notes.txt"}));
    EXPECT_EQ(media.read(videoLeft), "someone else's file");
    EXPECT_EQ(media.read(folder + "/notes.txt"), "the user's notes");
    EXPECT_EQ(records().size(), 1) << "only the running export's record stays";
}

}  // namespace
}  // namespace brivon::testing
