// Work is never lost to a full disk or a quit: the atomic writes, autosave, the back arrow's
// report and the flush before quitting, on a disk that the test fills for real.
#include "FakeTimers.h"
#include "LogCapture.h"
#include "PanelsTestSupport.h"
#include "ProjectTestSupport.h"
#include "SmallDisk.h"

#include "show/SceneNotifier.h"
#include "home/EditorSession.h"
#include "home/ProjectListArea.h"
#include "media/FileOps.h"
#include "media/MediaStoreNotifier.h"
#include "project/CurrentProjectNotifier.h"
#include "project/SaveStateNotifier.h"
#include "shell/QuitRequests.h"
#include "uiengine/MethodChannel.h"
#include "uiengine/UiEngine.h"

#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <sys/stat.h>

namespace brivon::testing {
namespace {

using namespace std::chrono_literals;

// Hidden and system entries are included so that a temporary file left by a failed write cannot
// escape the comparison.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Gives the kind of the UserError that a write throws. A write that succeeds yields Unexpected, so
// a comparison with DiskFull fails for it too; exceptions of other types pass through to the test.
FailureKind kindOf(const std::function<void()>& write) {
    try {
        write();
    } catch (const UserError& e) {
        return e.kind();
    }
    return FailureKind::Unexpected;
}

TEST(AtomicWrites, AFullDiskFailsEveryWriterAndLeavesTheOldFileByteForByte) {
    MediaRoot media;
    // The source lies outside the media root, so filling the small disk does not touch it and the
    // copy can only fail on its target side.
    const QString source = media.write(media.outside() + "/source.bin", QByteArray(8000, 's'));
    SmallDisk disk(media.root());
    const QString folder = media.root() + "/kept";
    // Written after the disk is mounted, so the old file and its replacement compete for the same
    // limited space. A file put there earlier would be hidden beneath the mount.
    const QString target = media.write(folder + "/file.json", "old contents");
    const struct {
        const char* writer;
        std::function<void()> write;
    } writers[] = {
        {"writeAtomically", [&] { fileops::writeAtomically(target, QByteArray(6000, 'n')); }},
        {"copyAtomically", [&] { fileops::copyAtomically(source, target); }},
    };
    // The disk stays full for both writers, and each must leave the target as it was, so the
    // second starts from the same state as the first.
    disk.fill();
    for (const auto& writer : writers) {
        EXPECT_EQ(kindOf(writer.write), FailureKind::DiskFull) << writer.writer;
        EXPECT_EQ(media.read(target), "old contents") << writer.writer;
        EXPECT_EQ(filesIn(folder), QStringList{"file.json"}) << writer.writer << ": no temporary file stays";
    }
    disk.empty();
    // The same two writes succeed once there is room, which ties the failures above to the full
    // disk and not to the paths or sizes.
    fileops::writeAtomically(target, QByteArray(6000, 'n'));
    EXPECT_EQ(media.read(target), QByteArray(6000, 'n'));
    fileops::copyAtomically(source, target);
    EXPECT_EQ(media.read(target), QByteArray(8000, 's'));
    EXPECT_EQ(filesIn(folder), QStringList{"file.json"});
}

TEST(AtomicWrites, KeepThePermissionBitsAndReplaceALinkWithoutWritingThroughIt) {
    MediaRoot media;
    const QString secret = media.write("secret.json", "old");
    // An atomic write puts a new file in the place of the old one, and a new file starts with its
    // own mode. The owner-only bits therefore have to be carried over, or a private file would
    // become readable to others after a save.
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    fileops::writeAtomically(secret, "new");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(secret).constData(), &info), 0);
    // The mask drops the file-type bits that st_mode also carries, leaving the permission bits and
    // the set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(media.read(secret), "new");

    const QString elsewhere = media.write(media.outside() + "/elsewhere.json", "untouched");
    const QString link = media.path("link.json");
    ASSERT_TRUE(QFile::link(elsewhere, link));
    fileops::writeAtomically(link, "written");
    // The link itself is replaced by a regular file, so the file it pointed to keeps its contents.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(media.read(link), "written");
    EXPECT_EQ(media.read(elsewhere), "untouched");
}

// The disk is mounted before anything is written under the media root.
struct DiskHost {
    MediaRoot media;
    // Members are destroyed in reverse order, so the disk goes away before the media root it is
    // mounted on.
    SmallDisk disk{media.root()};
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>();
    ui::UiEngine engine{QStringLiteral("main"), {}};
};

// DiskHost comes first among the bases because bases are constructed in that order: the root, the
// disk and the timers must exist when PanelFixture's constructor receives the overrides built from
// them. As plain members of this class they would be created too late.
class SaveFaults : protected DiskHost, public PanelFixture {
protected:
    SaveFaults()
        : PanelFixture({mediaRootProvider.overrideWithValue(media.root()), oneShotTimersProvider.overrideWithValue(timers)}) {
        await(container.notifier(mediaStoreProvider).init());
    }

    CurrentProjectNotifier& current() { return container.notifier(currentProjectProvider); }
    bool pending() { return container.read(saveStateProvider); }
    QString documentOf(const QString& id) const { return "projects/" + id + "/project.json"; }
    std::shared_ptr<ProjectStore> store() { return container.read(projectStoreProvider); }

    ProjectPtr opened() {
        const ProjectPtr project = await(store()->create("Show"));
        await(current().open(project->id));
        return project;
    }
    // A few KB: far less than what the writers of the file system buffer.
    void addLayers(int count) {
        for (int i = 0; i < count; ++i) controller().addBlank();
    }
};

TEST_F(SaveFaults, AFullDiskLeavesTheProjectDocumentAndTheMediaIndexByteForByte) {
    const ProjectPtr show = await(store()->create("Before"));
    const QString picture = media.write(media.outside() + "/a.png", QByteArray(3000, 'p'));
    // The import makes the library write its index, so there is a good index.json to compare with
    // after the failed import.
    await(container.read(mediaLibraryProvider)->import(picture));
    const QByteArray document = media.read(documentOf(show->id));
    const QByteArray index = media.read("library/index.json");
    ASSERT_FALSE(index.isEmpty());

    disk.fill();
    const ProjectPtr edited = show->copyWith({.name = QString("After")});
    EXPECT_EQ(kindOf([&] { await(store()->save(edited)); }), FailureKind::DiskFull);
    const QString other = media.write(media.outside() + "/b.png", QByteArray(3000, 'q'));
    // The import only has to fail; which exception it throws is left open, unlike the save above,
    // whose kind is pinned.
    EXPECT_ANY_THROW(await(container.read(mediaLibraryProvider)->import(other)));
    disk.empty();

    EXPECT_EQ(media.read(documentOf(show->id)), document);
    EXPECT_EQ(media.read("library/index.json"), index);
    EXPECT_EQ(filesIn(media.path("projects/" + show->id)), QStringList{"project.json"});
    EXPECT_EQ(await(store()->load(show->id))->name, "Before");
}

TEST_F(SaveFaults, AutosaveOnAFullDiskStaysPendingAndLogsEachFailureUntilASaveSucceeds) {
    const ProjectPtr show = opened();
    const QByteArray saved = media.read(documentOf(show->id));
    LogCapture log;
    disk.fill();
    // Each round makes new edits and then moves the fake clock by the autosave delay, so the save
    // starts without real waiting. The write itself runs asynchronously, hence runUntil. Comparing
    // the line count with the attempt number demands one log line for each failure.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        addLayers(10);
        timers->advance(CurrentProjectNotifier::autosaveDelay);
        ASSERT_TRUE(runUntil([&] { return log.lines().filter("[project] autosave:").size() == attempt; }, 60s));
        EXPECT_TRUE(pending());
        EXPECT_EQ(media.read(documentOf(show->id)), saved);
    }
    disk.empty();
    addLayers(1);
    timers->advance(CurrentProjectNotifier::autosaveDelay);
    ASSERT_TRUE(runUntil([&] { return !pending(); }, 60s));
    // 10 + 10 + 1 = 21 layers: the edits of both failed rounds were kept and went out with the
    // save that succeeded.
    EXPECT_EQ(await(store()->load(show->id))->scene->mappings.size(), 21u);
    EXPECT_EQ(log.lines().filter("[project] autosave:").size(), 2);
}

TEST_F(SaveFaults, TheBackArrowOnAFullDiskSaysSoAndRetrySavesOnceThereIsRoom) {
    showHost();
    const ProjectPtr show = opened();
    const QByteArray saved = media.read(documentOf(show->id));
    addLayers(10);
    disk.fill();
    QStringList asked;
    // The first question is answered with Retry while the disk is still full, the second once
    // there is room again.
    std::function<void(QWidget*)> answer = [&](QWidget* open) {
        // Answers one dialog: it collects the message, then presses Retry. The size of asked tells
        // which question is open, 1 for the first and 2 for the second, so the message has to be
        // appended before the checks on it.
        auto* dialog = qobject_cast<QDialog*>(open);
        ASSERT_NE(dialog, nullptr);
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label->property("textStyle") == "secondary") asked.append(label->text());
        EXPECT_EQ(dialog->windowTitle(), "Project not saved");
        if (asked.size() == 2) disk.empty();
        // The handler for the second question is set before Retry is clicked, because that click
        // starts the save that leads to the next dialog.
        if (asked.size() == 1) onNextPopup(answer);
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == "Retry") button->click();
    };
    onNextPopup(answer);
    QObject context;
    await(closeEditedProject(&host, container, &context, show->id), 60s);
    // Exactly two entries: the retry on the full disk asked again, and the retry with room did
    // not.
    EXPECT_EQ(asked, QStringList(2, "The project could not be saved: The disk is full."));
    EXPECT_NE(media.read(documentOf(show->id)), saved);
    EXPECT_EQ(await(store()->load(show->id))->scene->mappings.size(), 10u);
    // The project is closed only after the save went through, so by now no project is current.
    EXPECT_EQ(container.read(currentProjectProvider), nullptr);
}

TEST_F(SaveFaults, QuittingRightAfterAnEditWritesIt) {
    const ProjectPtr show = opened();
    addLayers(3);
    ASSERT_TRUE(pending());
    // The handler listens on the application's messenger while the test calls from the host's
    // side, so the request crosses the channel as it does when the platform asks to quit.
    QuitRequests requests(engine.appMessenger(), container, &host);
    const ui::MethodChannel quit(QuitRequests::channelName, engine.hostMessenger());
    // The fake clock is not advanced in this test, so the autosave delay has not run out and the
    // flush has to do the writing. Its reply is awaited because quitting may go ahead once it
    // arrives.
    await(quit.invokeMethod(QStringLiteral("flush")), 60s);
    EXPECT_FALSE(pending());
    EXPECT_EQ(await(store()->load(show->id))->scene->mappings.size(), 3u);
}

TEST_F(SaveFaults, UnreadableProjectFoldersAreCountedLoggedAndShown) {
    const ProjectPtr good = await(store()->create("Good"));
    media.write(documentOf("lx-aaaaaa"), "");
    media.write(documentOf("ly-bbbbbb"), "{ not json");
    // A project whose document was lost: counted, never deleted.
    media.write("projects/lz-cccccc/media/kept.png", "a project without its document");
    media.write("projects/Backups/old.png", "not named as a project, no document");
    LogCapture log;
    const ProjectListing listing = await(store()->listing());
    ASSERT_EQ(listing.projects.size(), 1u);
    EXPECT_EQ(listing.projects[0]->id, good->id);
    // The empty document, the broken one and the folder without a document make three. Backups is
    // not counted, since its name does not have the form of a project id.
    EXPECT_EQ(listing.unreadable, 3);
    EXPECT_EQ(log.lines().filter("[project] pasta de projeto ilegível").size(), 3);
    EXPECT_EQ(media.read("projects/lz-cccccc/media/kept.png"), "a project without its document");
    EXPECT_EQ(media.read("projects/Backups/old.png"), "not named as a project, no document");

    ProjectListArea list(container, &host, {}, 0, &host);
    // The area loads its listing asynchronously, so the label appears some time after construction
    // and is looked up by object name until it does.
    ASSERT_TRUE(runUntil([&] { return list.findChild<QLabel*>("unreadableProjects") != nullptr; }, 60s));
    EXPECT_EQ(list.findChild<QLabel*>("unreadableProjects")->text(),
              "3 project folders could not be read; their files are still on the disk.");
}

}  // namespace
}  // namespace brivon::testing
