// An export whose folder is removed while it runs: the user reads that the folder is gone, never
// the generic failure; a temporary file lost from a folder that is still there is not called so.
#include "ExportDialogFixture.h"

#include "export/ExportFile.h"
#include "export/ExportMode.h"

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

TEST_F(ExportDialogTest, AFolderRemovedWhileTheExportRunsIsNamedAsGone) {
    load(QSizeF(320, 180));
    for (const ExportMode mode : {ExportMode::native, ExportMode::precise, ExportMode::fast}) {
        SCOPED_TRACE(exportModeName(mode).toStdString());
        const QString folder = out.filePath(QStringLiteral("gone-") + exportModeName(mode));
        ASSERT_TRUE(QDir().mkpath(folder));
        open();
        setMode(mode);
        emit child<QPushButton>("exportWholeTimeline")->clicked();
        chosen = folder + QStringLiteral("/clip.mp4");
        // The first frame's progress comes before the file is put in place: the folder goes then,
        // with the partial file in it.
        QProgressBar* bar = child<QProgressBar>("exportProgressBar");
        bool removed = false;
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
            if (value <= 0 || removed) return;
            removed = true;
            EXPECT_FALSE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "the export writes there";
            EXPECT_TRUE(QDir(folder).removeRecursively());
        });
        dialog->start();
        ASSERT_TRUE(runUntil([&] { return exportEnded(); }, 120s));
        EXPECT_TRUE(removed);
        const ExportProgress failed = *dialog->shownProgress();
        EXPECT_EQ(failed.label, "Failed");
        EXPECT_EQ(failed.error, "The folder no longer exists.");
        EXPECT_FALSE(QFileInfo::exists(folder)) << "nothing was made again in its place";
        expectEditorRestored(0s);
        delete dialog.data();
    }
}

TEST(ExportFolderGone, OnlyAMissingFolderIsCalledGone) {
    QTemporaryDir root;
    const QString folder = root.filePath("kept");
    ASSERT_TRUE(QDir().mkpath(folder));
    FailureKind kind = FailureKind::DiskFull;
    QString error;
    {
        // The temporary file alone removed: the folder is there, the failure has no kind.
        host::ExportFile file(folder + "/clip.mp4");
        ASSERT_TRUE(QFile::remove(file.temporary()));
        EXPECT_FALSE(file.keep(&error, &kind));
        EXPECT_EQ(kind, FailureKind::Unexpected);
        EXPECT_FALSE(error.isEmpty());
    }
    {
        // A folder replaced by a file of that name is gone as well.
        host::ExportFile file(folder + "/clip.mp4");
        ASSERT_TRUE(QDir(folder).removeRecursively());
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        EXPECT_FALSE(file.keep(&error, &kind));
        EXPECT_EQ(kind, FailureKind::FolderGone);
    }
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"kept"});
}
