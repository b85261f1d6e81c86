/*
 * Exports over an existing file at three different modes and checks that the kept result has the
 * new bytes under the old permission bits.
 */
#include "export/ExportFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace brivon::host;

namespace {

mode_t modeOf(const QString& file) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    // The mask drops the file type bits: a regular file's 0100640 compares as 0640.
    return info.st_mode & 07777;
}

void write(const QString& file, const QByteArray& bytes) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

}  // namespace

TEST(ExportFile, AReplacedFileKeepsItsMode) {
    QTemporaryDir folder;
    struct Case {
        std::optional<mode_t> before;
        mode_t after;
    };
    for (const Case c : {Case{0600, 0600}, Case{0640, 0640}, Case{0664, 0664}}) {
        const QString target = folder.filePath("export.mp4");
        QFile::remove(target);
        if (c.before) {
            write(target, "old");
            // Set by chmod because the umask would trim a mode given at creation: 0664 under umask
            // 022 would become 0644.
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), *c.before), 0);
        }
        ExportFile file(target);
        write(file.temporary(), "new");
        QString error;
        ASSERT_TRUE(file.keep(&error)) << error.toStdString();
        EXPECT_EQ(modeOf(target), c.after) << std::oct << c.before.value_or(0);
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "new");
    }
}
