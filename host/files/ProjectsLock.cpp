#include "ProjectsLock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace brivon::host {

namespace {
QString lockPath(const QString& folder) {
    return folder + QStringLiteral("/projects.lock");
}
}  // namespace

ProjectsLock::ProjectsLock(QString documentsFolder, QObject* parent)
    : QObject(parent),
      folder_(documentsFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                        : std::move(documentsFolder)),
      lock_(lockPath(folder_)) {
    // A lock of this computer is stale once its process has gone (Qt checks the process and the
    // boot); any lock whose time was not renewed for this long is stale too, and the holder's own
    // file lock keeps one of a process that still runs from being removed.
    lock_.setStaleLockTime(staleAfter);
    refresher_.setInterval(refreshInterval);
    connect(&refresher_, &QTimer::timeout, this, &ProjectsLock::refresh);
}

ProjectsLock::Outcome ProjectsLock::acquire(std::chrono::milliseconds wait) {
    if (folder_.isEmpty() || !QDir().mkpath(folder_)) {
        qWarning().noquote() << "[brivon] sem pasta de documentos: os projetos ficam sem trava de instância";
        return Outcome::unavailable;
    }
    // Anything but a regular file there (a folder, a pipe that would block the reading of it)
    // was not made by an instance: it is left alone.
    struct stat status {};
    if (::lstat(QFile::encodeName(lock_.fileName()).constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        qWarning().noquote() << "[brivon] a trava dos projetos não é um arquivo comum:" << lock_.fileName()
                             << "; esta instância segue sem ela";
        return Outcome::unavailable;
    }
    if (lock_.tryLock(wait)) {
        refresher_.start();
        return Outcome::held;
    }
    if (lock_.error() != QLockFile::LockFailedError) {
        qWarning().noquote() << "[brivon] não foi possível travar" << lock_.fileName()
                             << "; esta instância segue sem trava dos projetos";
        return Outcome::unavailable;
    }
    qint64 pid = 0;
    QString computer;
    // Gone meanwhile (the holder ended), or not yet written by a holder that is starting.
    if (!lock_.getLockInfo(&pid, &computer, nullptr) && lock_.tryLock(std::chrono::seconds(1))) {
        refresher_.start();
        return Outcome::held;
    }
    holderComputer_ = computer;
    holderIsHere_ = computer.isEmpty() || computer == QSysInfo::machineHostName();
    qWarning().noquote() << "[brivon] os projetos já estão abertos pelo processo" << pid << "em"
                         << (computer.isEmpty() ? QStringLiteral("?") : computer);
    return Outcome::heldElsewhere;
}

bool ProjectsLock::isOwn() const {
    qint64 pid = 0;
    QString computer;
    return lock_.isLocked() && lock_.getLockInfo(&pid, &computer, nullptr) &&
           pid == QCoreApplication::applicationPid() && computer == QSysInfo::machineHostName();
}

bool ProjectsLock::refresh() {
    // A file that is no longer this process's (taken over while this one was stopped for too
    // long, or removed) is never renewed: that would keep a lock alive for someone else.
    if (!isOwn()) {
        if (lock_.isLocked() && !lostTold_) {
            lostTold_ = true;
            qWarning().noquote() << "[brivon] a trava dos projetos não é mais desta instância:" << lock_.fileName();
        }
        return false;
    }
    if (::utimensat(AT_FDCWD, QFile::encodeName(lock_.fileName()).constData(), nullptr, 0) != 0) {
        qWarning().noquote() << "[brivon] não foi possível renovar a trava dos projetos:" << lock_.fileName();
        return false;
    }
    return true;
}

}  // namespace brivon::host
