// Imports that stop half-way. A child process runs the import and is killed (SIGKILL: nothing of
// it runs after) at every step in turn and at random moments; the next listing (and the clean-up
// it starts) leaves no staging behind and never a project without its document. A store that
// goes, as when the app quits, stops its import on the worker.
#include "ProjectTestSupport.h"
#include "ZipBuilder.h"

#include "media/ScenePaths.h"
#include "project/ProjectStaging.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThreadPool>

#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>

namespace brivon::testing {
namespace {

// The child: imports the archive into the root and kills itself at the given step (0: never).
const char* const childTest = "ImportChild.DISABLED_ImportsUntilKilled";
const char* const rootVariable = "BRIVON_TEST_IMPORT_ROOT";
const char* const archiveVariable = "BRIVON_TEST_IMPORT_ARCHIVE";
const char* const killVariable = "BRIVON_TEST_IMPORT_KILL_AT";

std::shared_ptr<const AppLocalizations> english() {
    return englishMessages();
}

// An archive of a project with its own media, two library media and the two collection files its
// scene uses, and what a whole import of it puts in place.
struct Archive {
    QString path;
    std::map<QString, QByteArray> projectFiles;
    std::map<QString, QByteArray> collections;
};

Archive makeArchive(const MediaRoot& media, int mediaFiles, int bytesEach) {
    MediaRoot scratch;
    auto store = scratch.store();
    ProjectStore projects(store, std::make_shared<MediaLibrary>(store), english);
    const ProjectPtr show = await(projects.create("Show"));
    const ScenePtr scene = Scene::defaultScene()->copyWith({.mappings = std::vector{layerShowing("l1", LibraryPaint::make("water/waves"))}});
    await(projects.save(show->copyWith({.scene = scene})));

    Archive archive{.path = media.outside() + "/show.brvn"};
    ZipBuilder zip;
    zip.file("project.json", scratch.read("projects/" + show->id + "/project.json"));
    QRandomGenerator noise(11);
    for (int i = 0; i < mediaFiles; ++i) {
        QByteArray bytes(bytesEach, Qt::Uninitialized);
        noise.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        const QString name = QStringLiteral("media/%1/clip-%2.mp4").arg(i % 3).arg(i);
        archive.projectFiles[name] = bytes;
        zip.file(name, bytes, false);
    }
    zip.file("library/0123.png", "shared picture").file("library/4567.mp4", "shared film");
    archive.collections = {{"collections/water/waves.mp4", "waves"}, {"collections/water/waves.jpg", "waves preview"}};
    for (const auto& [name, bytes] : archive.collections) zip.file(name, bytes);
    zip.write(archive.path);
    return archive;
}

// What a child printed: one "step <n> <kind>" line per step it passed.
struct ChildRun {
    std::vector<ImportStep> steps;
    bool killed = false;
    QString output;
};

// Runs the import in a child process: killed by itself at step `killAt`, or by this process once it
// has passed `killAfter` steps (negative: not).
ChildRun runChild(const MediaRoot& media, const Archive& archive, int killAt, int killAfter = -1) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(rootVariable, media.root());
    environment.insert(archiveVariable, archive.path);
    environment.insert(killVariable, QString::number(killAt));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=") + childTest});
    ChildRun run;
    QString pending;
    const bool ended = runUntil([&] {
        pending += QString::fromUtf8(child.readAllStandardOutput());
        for (qsizetype end = pending.indexOf(u'\n'); end >= 0; end = pending.indexOf(u'\n')) {
            const QString line = pending.left(end);
            pending.remove(0, end + 1);
            run.output += line + u'\n';
            if (line.startsWith("step ")) {
                run.steps.push_back(static_cast<ImportStep>(line.section(u' ', 2, 2).toInt()));
                if (static_cast<int>(run.steps.size()) == killAfter) child.kill();
            }
        }
        if (killAfter == 0 && child.state() == QProcess::Running) child.kill();
        return child.state() == QProcess::NotRunning;
    });
    if (!ended) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the child did not end";
    }
    run.killed = child.exitStatus() == QProcess::CrashExit;
    return run;
}

// Waits for the clean-up a listing starts beside it.
void settleCleanUp() {
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(static_cast<int>(hangBound.count())));
}

// What the next listing leaves: no staging and no ".part" anywhere, no project without its
// document, at most one project and that one whole; the collection files there are whole.
void expectNothingLeftBehind(const MediaRoot& media, const Archive& archive, std::optional<bool> placed) {
    const auto store = media.store();
    ProjectStore projects(store, std::make_shared<MediaLibrary>(store), english);
    const ProjectListing listing = await(projects.listing());
    EXPECT_EQ(listing.unreadable, 0);
    settleCleanUp();

    QStringList marked;
    QDirIterator all(media.root(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                     QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString path = all.next();
        if (path.contains(ProjectStaging::marker) || path.endsWith(".part")) marked.append(path);
    }
    EXPECT_TRUE(marked.isEmpty()) << marked.join('\n').toStdString();

    const QDir folders(media.path("projects"));
    for (const QString& folder : folders.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        EXPECT_TRUE(QFileInfo::exists(folders.filePath(folder + "/project.json"))) << "a project without its document: " << folder.toStdString();

    ASSERT_LE(listing.projects.size(), 1u);
    if (placed) {
        EXPECT_EQ(listing.projects.size(), *placed ? 1u : 0u);
    }
    if (listing.projects.size() == 1) {
        const QString id = listing.projects[0]->id;
        for (const auto& [name, bytes] : archive.projectFiles)
            EXPECT_EQ(media.read("projects/" + id + "/" + name), bytes) << name.toStdString();
        for (const QString& path : mediaPathsOf(*listing.projects[0]->scene)) {
            if (path.startsWith("collections/")) {
                EXPECT_TRUE(media.exists(path)) << path.toStdString();
            }
        }
    }
    QDirIterator collections(media.path("collections"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (collections.hasNext()) {
        const QString name = "collections/" + collections.next().mid(media.path("collections").size() + 1);
        ASSERT_TRUE(archive.collections.count(name)) << name.toStdString();
        EXPECT_EQ(media.read(name), archive.collections.at(name)) << name.toStdString();
    }
}

class InterruptedImport : public ProjectFixture {};

TEST(ImportChild, DISABLED_ImportsUntilKilled) {
    if (!qEnvironmentVariableIsSet(rootVariable)) GTEST_SKIP() << "run by the interrupted-import tests";
    const int killAt = qEnvironmentVariableIntValue(killVariable);
    const auto store = std::make_shared<const MediaStore>(qEnvironmentVariable(rootVariable));
    std::atomic<int> passed = 0;
    ProjectStore projects(store, std::make_shared<MediaLibrary>(store), english, [&](ImportStep step) {
        const int n = ++passed;
        const QByteArray line = "step " + QByteArray::number(n) + ' ' + QByteArray::number(static_cast<int>(step)) + '\n';
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line.constData(), static_cast<size_t>(line.size()));
        if (n == killAt) ::raise(SIGKILL);
    });
    await(projects.importFromFile(qEnvironmentVariable(archiveVariable)));
}

TEST_F(InterruptedImport, KilledAtEveryStepItLeavesNoFolderAndNeverAProjectWithoutItsDocument) {
    const Archive archive = makeArchive(media, 5, 4096);
    // Every step a whole import passes, in order.
    const ChildRun whole = runChild(media, archive, 0);
    ASSERT_FALSE(whole.killed) << whole.output.toStdString();
    std::vector<ImportStep> expected(5 + 2 + 2, ImportStep::entryUnpacked);
    expected.insert(expected.end(), {ImportStep::libraryFileImported, ImportStep::libraryFileImported, ImportStep::beforeDocument,
                                     ImportStep::beforePlacing, ImportStep::placed});
    ASSERT_EQ(whole.steps, expected) << whole.output.toStdString();
    expectNothingLeftBehind(media, archive, true);

    for (int step = 1; step <= static_cast<int>(expected.size()); ++step) {
        SCOPED_TRACE(QStringLiteral("killed at step %1").arg(step).toStdString());
        const MediaRoot fresh;
        const ChildRun run = runChild(fresh, archive, step);
        ASSERT_TRUE(run.killed) << run.output.toStdString();
        ASSERT_EQ(static_cast<int>(run.steps.size()), step);
        EXPECT_FALSE(QDir(fresh.root()).entryList({ProjectStaging::marker + '*'}, QDir::Dirs | QDir::Hidden).isEmpty())
            << "the kill left its staging for the listing";
        expectNothingLeftBehind(fresh, archive, run.steps.back() == ImportStep::placed);
    }
}

TEST_F(InterruptedImport, KilledAtRandomMomentsItLeavesNoFolderAndNeverAProjectWithoutItsDocument) {
    // Files large enough for a kill to fall inside one as it is unpacked.
    const Archive archive = makeArchive(media, 24, 256 << 10);
    const int steps = 24 + 2 + 2 + 2 + 3;
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    for (int run = 0; run < 4; ++run) {
        const int after = random.bounded(steps);
        SCOPED_TRACE(QStringLiteral("seed %1, killed after step %2").arg(seed).arg(after).toStdString());
        const MediaRoot fresh;
        runChild(fresh, archive, 0, after);
        expectNothingLeftBehind(fresh, archive, std::nullopt);
    }
}

TEST_F(InterruptedImport, AStoreThatGoesStopsItsImportOnTheWorkerAndRemovesItsStaging) {
    const Archive archive = makeArchive(media, 6, 4096);
    QSemaphore reached;
    QSemaphore resume;
    std::atomic<int> unpacked = 0;
    auto projects = std::make_unique<ProjectStore>(media.store(), library, english, [&](ImportStep step) {
        if (step == ImportStep::entryUnpacked && ++unpacked == 2) {
            reached.release();
            resume.acquire();
        }
    });
    const QFuture<ProjectPtr> import = projects->importFromFile(archive.path);
    ASSERT_TRUE(reached.tryAcquire(1, static_cast<int>(hangBound.count())));
    EXPECT_EQ(QDir(media.root()).entryList({ProjectStaging::marker + '*'}, QDir::Dirs | QDir::Hidden).size(), 1);
    // As the app's teardown does when it quits.
    projects.reset();
    resume.release();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(static_cast<int>(hangBound.count())));
    drainEvents();
    EXPECT_EQ(unpacked, 2) << "stopped at its next check";
    EXPECT_EQ(QDir(media.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{})
        << "no staging, no project";
}

TEST_F(InterruptedImport, TheListingRemovesOnlyStagingFoldersNoWorkHoldsAndKeepsProjectsWithoutTheirDocument) {
    const ProjectPtr kept = created("Kept");
    media.write(".brivon-import-lq-aaaaaa/project/media/half.mp4", "abandoned by a killed import");
    media.write(".brivon-import-Xy12Ab/3/0123.png", "an older version's library staging");
    media.write(".brivon-import-note", "a file, not a staging folder");
    media.write(".thumbnails/a.png", "someone else's");
    media.write(media.outside() + "/linked/precious.png", "outside");
    ASSERT_TRUE(QFile::link(media.outside() + "/linked", media.path(".brivon-import-linked")));
    // Work under way holds its staging.
    const ProjectStaging running(media.root(), "lr-rrrrrr");
    media.write(running.projectFolder() + "/media/running.mp4", "being unpacked");
    // A quit that ran out of time to remove its staging: the rest goes now.
    ProjectStaging cut(media.root(), "lc-cccccc");
    media.write(cut.projectFolder() + "/media/a.mp4", "unpacked before the quit");
    EXPECT_FALSE(cut.remove(QDeadlineTimer(0)));
    ASSERT_TRUE(media.exists(".brivon-import-lc-cccccc/project/media/a.mp4"));
    // A project whose document was lost, and one whose document is fine.
    media.write("projects/lp-pppppp/media/film.mp4", "the user's film");

    const ProjectListing listing = await(store.listing());
    settleCleanUp();
    ASSERT_EQ(listing.projects.size(), 1u);
    EXPECT_EQ(listing.projects[0]->id, kept->id);
    EXPECT_EQ(listing.unreadable, 1) << "the project without its document is counted";
    EXPECT_EQ(media.read("projects/lp-pppppp/media/film.mp4"), "the user's film") << "and never deleted";
    EXPECT_FALSE(media.exists(".brivon-import-lq-aaaaaa"));
    EXPECT_FALSE(media.exists(".brivon-import-Xy12Ab"));
    EXPECT_FALSE(media.exists(".brivon-import-lc-cccccc"));
    EXPECT_EQ(media.read(running.projectFolder() + "/media/running.mp4"), "being unpacked");
    EXPECT_EQ(media.read(".brivon-import-note"), "a file, not a staging folder");
    EXPECT_EQ(media.read(".thumbnails/a.png"), "someone else's");
    EXPECT_TRUE(QFileInfo(media.path(".brivon-import-linked")).isSymLink());
    EXPECT_EQ(media.read(media.outside() + "/linked/precious.png"), "outside");
}

}  // namespace
}  // namespace brivon::testing
