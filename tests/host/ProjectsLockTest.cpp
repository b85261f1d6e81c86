// The lock beside the projects that keeps a second instance, of another session or computer, off them.
#include "files/ProjectsLock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using brivon::host::ProjectsLock;
using namespace std::chrono_literals;

namespace {

// Moves the modification time `age` into the past. ReadWrite opens without truncating, so the
// lock's contents stay as they were, and setFileTime needs the file open.
void setAge(const QString& path, std::chrono::seconds age) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age.count()), QFileDevice::FileModificationTime));
}

// A lock file as an instance on the computer "studio-pc" writes it, last renewed `age` ago.
void writeOtherComputersLock(const QString& path, std::chrono::seconds age) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("4242\nbrivon\nstudio-pc\n0123456789abcdef0123456789abcdef\n01234567-89ab-cdef-0123-456789abcdef\n");
    // Closed before the time is set, since flushing the buffered text afterwards would stamp the
    // file with the present time again.
    file.close();
    setAge(path, age);
}

// Joins the first and third lines, the process id and the computer: the file written above gives
// "4242 studio-pc". Empty when the file cannot be opened or has fewer than three lines.
QString holderOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    return lines.size() > 2 ? QString::fromUtf8(lines[0] + ' ' + lines[2]) : QString();
}

QString thisProcess() {
    return QString::number(QCoreApplication::applicationPid()) + ' ' + QSysInfo::machineHostName();
}

}  // namespace

// For a holder on another computer only the age of the file counts: after three refresh intervals
// it still holds, 30 s past staleAfter it is taken over.
TEST(ProjectsLock, AnotherComputersLockHoldsUntilItGoesUnrenewedForTwoMinutes) {
    const struct {
        std::chrono::seconds age;
        ProjectsLock::Outcome outcome;
    } cases[] = {
        {0s, ProjectsLock::Outcome::heldElsewhere},
        {ProjectsLock::refreshInterval * 3, ProjectsLock::Outcome::heldElsewhere},
        {ProjectsLock::staleAfter + 30s, ProjectsLock::Outcome::held},
        {24h, ProjectsLock::Outcome::held},
    };
    for (const auto& [age, outcome] : cases) {
        QTemporaryDir documents;
        ProjectsLock lock(documents.path());
        writeOtherComputersLock(lock.fileName(), age);
        EXPECT_EQ(lock.acquire(0ms), outcome) << age.count();
        if (outcome == ProjectsLock::Outcome::held) {
            // Taking over rewrites the file in this process's name, so the former holder can find
            // out that it lost the lock.
            EXPECT_EQ(holderOf(lock.fileName()), thisProcess()) << age.count();
        } else {
            EXPECT_EQ(lock.holderComputer(), "studio-pc");
            EXPECT_FALSE(lock.holderIsHere());
            EXPECT_EQ(holderOf(lock.fileName()), "4242 studio-pc") << "the other computer's lock was touched";
        }
    }
}

TEST(ProjectsLock, OnThisComputerTheLockGoesWithItsProcessOnly) {
    QTemporaryDir documents;
    // Held by pointer so that the test can end the first lock midway while the second lives on.
    auto first = std::make_unique<ProjectsLock>(documents.path());
    ASSERT_EQ(first->acquire(0ms), ProjectsLock::Outcome::held);
    EXPECT_EQ(first->fileName(), documents.filePath("projects.lock"));

    // However long its holder has not renewed it: that holder still runs.
    setAge(first->fileName(), ProjectsLock::staleAfter * 3);
    ProjectsLock second(documents.path());
    // Both locks belong to this running process, so the recorded holder is alive and the age,
    // three times staleAfter, does not matter.
    EXPECT_EQ(second.acquire(0ms), ProjectsLock::Outcome::heldElsewhere);
    EXPECT_TRUE(second.holderIsHere());
    EXPECT_EQ(second.holderComputer(), QSysInfo::machineHostName());

    // Destroying the holder frees the lock, and an object that was refused before can simply try
    // again.
    first.reset();
    EXPECT_EQ(second.acquire(0ms), ProjectsLock::Outcome::held);
}

TEST(ProjectsLock, RenewsOnlyALockThatIsStillItsOwn) {
    QTemporaryDir documents;
    ProjectsLock lock(documents.path());
    ASSERT_EQ(lock.acquire(0ms), ProjectsLock::Outcome::held);
    setAge(lock.fileName(), ProjectsLock::staleAfter);
    const QDateTime old = QFileInfo(lock.fileName()).lastModified();
    EXPECT_TRUE(lock.refresh());
    // Renewing moves the time from staleAfter ago to about now; asking for a gain of over 60 s
    // rules out a mere rounding of file times.
    EXPECT_GT(QFileInfo(lock.fileName()).lastModified(), old.addSecs(60));

    // Taken over by another computer while this process was stopped.
    writeOtherComputersLock(lock.fileName(), ProjectsLock::staleAfter);
    const QDateTime theirs = QFileInfo(lock.fileName()).lastModified();
    // The file is still at the same path but names another holder, so refresh has to go by its
    // contents. The unchanged time below shows that it did not renew the other computer's lock.
    EXPECT_FALSE(lock.refresh());
    EXPECT_EQ(QFileInfo(lock.fileName()).lastModified(), theirs);
}

TEST(ProjectsLock, SomethingElseInThePlaceOfTheLockIsLeftAloneAndNeverBlocks) {
    for (const char* kind : {"folder", "pipe"}) {
        QTemporaryDir documents;
        ProjectsLock lock(documents.path());
        // mkfifo takes bytes in the file system's encoding; the array is a named variable so that
        // constData stays valid for the call.
        const QByteArray path = QFile::encodeName(lock.fileName());
        if (QByteArray(kind) == "folder")
            ASSERT_TRUE(QDir().mkdir(lock.fileName()));
        else
            ASSERT_EQ(mkfifo(path.constData(), 0600), 0);
        // Opening a pipe for reading normally waits for a writer, so returning at all is part of
        // what is tested here.
        EXPECT_EQ(lock.acquire(0ms), ProjectsLock::Outcome::unavailable) << kind;
        // Not a regular file, yet still there: acquire neither replaced the folder or pipe with a
        // lock nor removed it.
        EXPECT_FALSE(QFileInfo(lock.fileName()).isFile()) << kind;
        EXPECT_TRUE(QFileInfo::exists(lock.fileName())) << kind;
    }
}
