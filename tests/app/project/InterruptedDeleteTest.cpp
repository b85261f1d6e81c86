// Deletes, duplicates and exports that end half-way. A project is either whole and listed or not
// listed at all: a delete killed (SIGKILL, in a child process) while its files go, a file that
// does not go, a project folder on another disk than the media root. A store that goes, as when
// the app quits, stops its duplicate and its export and hurries its delete, and nothing of them
// stays past the next listing.
#include "ProjectTestSupport.h"

#include "project/FilesLeftBehind.h"
#include "project/ProjectStaging.h"
#include "project/WorkStopped.h"

#include <QProcess>
#include <QSemaphore>
#include <QThreadPool>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

namespace brivon::testing {
namespace {

const char* const childTest = "DeleteChild.DISABLED_DeletesTheProject";
const char* const rootVariable = "BRIVON_TEST_DELETE_ROOT";
const char* const idVariable = "BRIVON_TEST_DELETE_ID";

constexpr int mediaFiles = 3000;

std::shared_ptr<const AppLocalizations> english() {
    return englishMessages();
}

bool privateMounts() {
    return qEnvironmentVariableIsSet("TESTENV_PRIVATE_MOUNTS");
}

QString mediaFileName(int i) {
    return QStringLiteral("media/clip-%1.mp4").arg(i, 4, 10, QLatin1Char('0'));
}

QByteArray mediaBytes(int i) {
    return "clip " + QByteArray::number(i);
}

// A project of many media files, as the store makes it.
ProjectPtr manyFiles(ProjectStore& store, const MediaRoot& media) {
    const ProjectPtr project = await(store.create("Many"));
    for (int i = 0; i < mediaFiles; ++i) media.write("projects/" + project->id + "/" + mediaFileName(i), mediaBytes(i));
    return project;
}

// The staging folders in the media root and in "projects".
QStringList stagingIn(const MediaRoot& media) {
    QStringList found;
    for (const QString& folder : {media.root(), media.path("projects")})
        for (const QString& name : QDir(folder).entryList({ProjectStaging::marker + '*'}, QDir::Dirs | QDir::Hidden))
            found.append(folder + u'/' + name);
    return found;
}

// Waits for the clean-up a listing starts beside it.
void settleCleanUp() {
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(static_cast<int>(hangBound.count())));
}

// The next listing shows the project whole or not at all, and its clean-up leaves no staging.
void expectWholeOrGone(const MediaRoot& media, const QString& id) {
    const auto store = media.store();
    ProjectStore projects(store, std::make_shared<MediaLibrary>(store), english);
    const ProjectListing listing = await(projects.listing());
    settleCleanUp();
    EXPECT_EQ(listing.unreadable, 0) << "a half-deleted project";
    EXPECT_EQ(stagingIn(media), QStringList{});
    if (listing.projects.empty()) {
        EXPECT_FALSE(QFileInfo::exists(projects.dirOf(id)) || QFileInfo(projects.dirOf(id)).isSymLink());
        return;
    }
    ASSERT_EQ(listing.projects.size(), 1u);
    EXPECT_EQ(listing.projects[0]->id, id);
    int missing = 0;
    for (int i = 0; i < mediaFiles; ++i)
        if (media.read("projects/" + id + "/" + mediaFileName(i)) != mediaBytes(i)) ++missing;
    EXPECT_EQ(missing, 0) << "a listed project lost media";
}

TEST(DeleteChild, DISABLED_DeletesTheProject) {
    if (!qEnvironmentVariableIsSet(rootVariable)) GTEST_SKIP() << "run by the interrupted-delete tests";
    const auto store = std::make_shared<const MediaStore>(qEnvironmentVariable(rootVariable));
    ProjectStore projects(store, std::make_shared<MediaLibrary>(store), english);
    await(projects.remove(qEnvironmentVariable(idVariable)));
}

// Something in a project that a delete cannot remove: a folder with a disk of its own mounted on
// it where the test has private mounts, else one without write permission (which binds no root).
class StuckFolder {
public:
    explicit StuckFolder(const QString& folder) {
        QDir().mkpath(folder);
        if (privateMounts()) {
            mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=65536") == 0;
        } else if (::geteuid() != 0) {
            readOnly_ = true;
        }
        QFile file(folder + "/held.mp4");
        if (file.open(QIODevice::WriteOnly)) file.write("held");
        file.close();
        if (readOnly_) ::chmod(QFile::encodeName(folder).constData(), 0555);
    }
    ~StuckFolder() { release(); }
    StuckFolder(const StuckFolder&) = delete;
    StuckFolder& operator=(const StuckFolder&) = delete;

    bool holds() const { return mounted_ || readOnly_; }
    // Where the folder is now; it moves with its project.
    void movedTo(const QString& folder) { folder_ = folder; }
    void release() {
        if (folder_.isEmpty()) return;
        if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
        if (readOnly_) ::chmod(QFile::encodeName(folder_).constData(), 0755);
        folder_.clear();
    }

private:
    QString folder_;
    bool mounted_ = false;
    bool readOnly_ = false;
};

// A disk of its own on a folder, for as long as it lives.
class OtherDisk {
public:
    explicit OtherDisk(const QString& folder) : folder_(folder) {
        QDir().mkpath(folder);
        mounted_ = privateMounts() && ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=8388608") == 0;
    }
    ~OtherDisk() {
        if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    OtherDisk(const OtherDisk&) = delete;
    OtherDisk& operator=(const OtherDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    QString folder_;
    bool mounted_ = false;
};

// Every worker of the global pool busy until release(): work handed to it waits.
class BusyPool {
public:
    BusyPool() : workers_(QThreadPool::globalInstance()->maxThreadCount()) {
        // Shared with the workers: one that wakes after the pool object has gone still finds them.
        auto gates = gates_;
        for (int i = 0; i < workers_; ++i)
            QThreadPool::globalInstance()->start([gates] {
                gates->started.release();
                gates->resume.acquire();
            });
        gates_->started.acquire(workers_);
    }
    ~BusyPool() { release(); }
    BusyPool(const BusyPool&) = delete;
    BusyPool& operator=(const BusyPool&) = delete;
    void release() { gates_->resume.release(workers_ - std::exchange(released_, workers_)); }

private:
    struct Gates {
        QSemaphore started;
        QSemaphore resume;
    };
    int workers_;
    int released_ = 0;
    std::shared_ptr<Gates> gates_ = std::make_shared<Gates>();
};

class InterruptedDelete : public ProjectFixture {};

TEST_F(InterruptedDelete, KilledWhileItsFilesGoTheProjectIsWholeAndListedOrNotListed) {
    // Killed once that many files of the project have gone.
    for (const int killAfter : {1, mediaFiles / 3}) {
        SCOPED_TRACE(QStringLiteral("killed after %1 files went").arg(killAfter).toStdString());
        const MediaRoot fresh;
        const auto freshStore = fresh.store();
        ProjectStore projects(freshStore, std::make_shared<MediaLibrary>(freshStore), english);
        const ProjectPtr project = manyFiles(projects, fresh);

        // The watch follows the folder wherever a rename takes it.
        const int watcher = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watcher, 0);
        ASSERT_GE(::inotify_add_watch(watcher, QFile::encodeName(projects.dirOf(project->id) + "/media").constData(), IN_DELETE), 0);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(rootVariable, fresh.root());
        environment.insert(idVariable, project->id);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=") + childTest});
        ASSERT_TRUE(child.waitForStarted());
        int gone = 0;
        QDeadlineTimer bound(hangBound);
        while (gone < killAfter && !bound.hasExpired()) {
            pollfd ready{.fd = watcher, .events = POLLIN, .revents = 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            alignas(inotify_event) char events[64 * 1024];
            const ssize_t read = ::read(watcher, events, sizeof events);
            for (ssize_t at = 0; at < read;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->mask & IN_DELETE) ++gone;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ::close(watcher);
        ASSERT_TRUE(child.waitForFinished(static_cast<int>(hangBound.count())));
        ASSERT_GE(gone, killAfter) << "the delete never began";
        expectWholeOrGone(fresh, project->id);
    }
}

TEST_F(InterruptedDelete, AFileThatDoesNotGoLeavesTheProjectOutOfTheListAndTheNextListingRemovesTheRest) {
    // The project folder on the media root's disk, and on a disk of its own.
    for (const bool otherDisk : {false, true}) {
        SCOPED_TRACE(otherDisk ? "projects on another disk" : "projects on the root's disk");
        const MediaRoot fresh;
        std::optional<OtherDisk> projectsDisk;
        if (otherDisk) {
            projectsDisk.emplace(fresh.path("projects"));
            if (!projectsDisk->mounted()) {
                std::cout << "[  SKIPPED ] no private mounts for a second disk\n";
                continue;
            }
        }
        const auto freshStore = fresh.store();
        ProjectStore projects(freshStore, std::make_shared<MediaLibrary>(freshStore), english);
        const QDateTime now = QDateTime::currentDateTime();
        const ProjectPtr project =
            await(projects.save(Project::make({.id = "lz-zzzzzz", .name = "Stuck", .createdAt = now, .updatedAt = now, .scene = Scene::defaultScene()})));
        fresh.write(ProjectStore::mediaDirOf(project->id) + "/film.mp4", "film");
        StuckFolder stuck(fresh.path(ProjectStore::mediaDirOf(project->id) + "/stuck"));
        if (!stuck.holds()) GTEST_SKIP() << "as root a file only stays where the test has private mounts";

        EXPECT_THROW(await(projects.remove(project->id)), FilesLeftBehind) << "out of the list, and told";
        const QStringList left = stagingIn(fresh);
        ASSERT_EQ(left.size(), 1) << "what did not go waits in a staging folder";
        EXPECT_EQ(QFileInfo(left[0]).path(), otherDisk ? fresh.path("projects") : fresh.root());
        stuck.movedTo(left[0] + "/project/media/stuck");

        const ProjectListing listing = await(projects.listing());
        settleCleanUp();
        EXPECT_TRUE(listing.projects.empty());
        EXPECT_EQ(listing.unreadable, 0);
        EXPECT_FALSE(QFileInfo::exists(projects.dirOf(project->id)));

        stuck.release();
        expectWholeOrGone(fresh, project->id);
    }
}

// Removals the system refuses, whoever runs the test: the delete is told with the kind of the
// first refusal, and the project stays out of the list until the next listing removes the rest.
TEST_F(InterruptedDelete, ARefusedRemovalIsToldWithItsKindAndTheNextListingRemovesTheRest) {
    const struct {
        const char* refused;  // below the project folder
        int error;
        FailureKind kind;
    } cases[] = {
        {"media/film.mp4", EACCES, FailureKind::FolderNotWritable},
        {"media/film.mp4", EROFS, FailureKind::FolderNotWritable},
        {"media", EBUSY, FailureKind::Unexpected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 refused with errno %2").arg(c.refused).arg(c.error).toStdString());
        const MediaRoot fresh;
        const auto freshStore = fresh.store();
        ProjectStore projects(freshStore, std::make_shared<MediaLibrary>(freshStore), english);
        const ProjectPtr project = await(projects.create("Refused"));
        fresh.write(ProjectStore::mediaDirOf(project->id) + "/film.mp4", "film");
        fresh.write(ProjectStore::mediaDirOf(project->id) + "/other.mp4", "other");
        auto fault = std::make_optional<fileops::RemovalFault>([&c](const QString& path) {
            return path.endsWith(QStringLiteral("/project/") + c.refused) ? c.error : 0;
        });

        std::optional<FailureKind> told;
        try {
            await(projects.remove(project->id));
        } catch (const FilesLeftBehind& e) {
            told = e.kind();
        }
        EXPECT_EQ(told, c.kind) << "the delete says that files stayed, and why";
        const ProjectListing listing = await(projects.listing());
        settleCleanUp();
        EXPECT_TRUE(listing.projects.empty()) << "out of the list all the same";
        EXPECT_EQ(listing.unreadable, 0);
        EXPECT_EQ(stagingIn(fresh).size(), 1) << "what stays waits, tried again at each listing";

        fault.reset();
        expectWholeOrGone(fresh, project->id);
    }
}

TEST_F(InterruptedDelete, AStoreThatGoesStopsItsDuplicateAndExportAndHurriesItsDeleteLeavingNothing) {
    auto projects = std::make_unique<ProjectStore>(media.store(), library, english);
    const ProjectPtr kept = await(projects->create("Kept"));
    const ProjectPtr deleted = await(projects->create("Deleted"));
    // Several blocks, so that a copy has to stop inside the file.
    const QByteArray film(3 << 20, 'f');
    media.write(ProjectStore::mediaDirOf(kept->id) + "/film.mp4", film);
    media.write(ProjectStore::mediaDirOf(deleted->id) + "/film.mp4", film);
    const QString archive = media.outside() + "/kept.brvn";

    QFuture<ProjectPtr> copied;
    QFuture<void> exported;
    QFuture<void> removed;
    {
        // The work starts once its store has gone, as a quit finds it.
        BusyPool busy;
        copied = projects->duplicate(kept->id);
        exported = projects->exportToFile(kept->id, archive);
        removed = projects->remove(deleted->id);
        projects.reset();
    }
    EXPECT_THROW(await(copied), WorkStopped);
    EXPECT_THROW(await(exported), WorkStopped);
    EXPECT_NO_THROW(await(removed));
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(static_cast<int>(hangBound.count())));

    EXPECT_EQ(QDir(media.outside()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{})
        << "no archive, whole or in part";
    EXPECT_EQ(QDir(media.path("projects")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{kept->id})
        << "no copy, and the deleted project gone";
    EXPECT_EQ(stagingIn(media), QStringList{});
    EXPECT_EQ(media.read(ProjectStore::mediaDirOf(kept->id) + "/film.mp4"), film);
    const std::vector<ProjectPtr> listed = await(store.list());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->id, kept->id);
}

TEST_F(InterruptedDelete, AQuitThatComesDuringARemovalHurriesItAndTheNextListingRemovesTheRest) {
    std::atomic<int> asked = 0;
    {
        // The quit comes after a few entries; from then on the removal has no time left.
        ProjectStaging staging(media.root(), "lh-hhhhhh", [&asked] { return ++asked > 5; }, std::chrono::milliseconds(0));
        for (int i = 0; i < 50; ++i) media.write(staging.projectFolder() + "/" + mediaFileName(i), mediaBytes(i));
        EXPECT_FALSE(staging.remove()) << "stopped once the quit came";
    }
    EXPECT_TRUE(media.exists(ProjectStaging::marker + "lh-hhhhhh/project/media"));
    EXPECT_EQ(ProjectStaging::removeAbandoned(media.root()), 1);
    EXPECT_EQ(stagingIn(media), QStringList{});
}

}  // namespace
}  // namespace brivon::testing
