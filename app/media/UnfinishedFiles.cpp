/*
 * Keeps a small JSON record for each running write, with the path, device and inode of its
 * temporary file, and later uses the records to delete what killed writes left. remember() hands
 * out the record's file name and forget() deletes that file. removeAbandoned() walks the folder,
 * compares each record with the file on disk and drops the record once the question is settled. A
 * FileError while writing or deleting a record is logged and not thrown, so the write itself goes
 * on.
 */
#include "UnfinishedFiles.h"

#include "FileOps.h"
#include "model/Json.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace brivon {

namespace {

constexpr qint64 maxUnfinishedRecordBytes = 64 * 1024;

// "<16 hex digits>.json".
bool isUnfinishedRecordName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{16}\\.json$"));
    return pattern.match(name).hasMatch();
}

// What the atomic writer leaves of a record write that was cut short.
bool isUnfinishedRecordLeftover(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\.[0-9a-f]{16}\\.json\\.[0-9a-f]{8}\\.tmp$"));
    return pattern.match(name).hasMatch();
}

struct UnfinishedRecord {
    QString path;
    dev_t device = 0;
    ino_t inode = 0;
};

// None when the record cannot be read or parsed, lacks a field, or holds a device or inode that is
// not a number; removeAbandoned() then drops it.
std::optional<UnfinishedRecord> readUnfinishedRecord(const QString& file) {
    try {
        const Json json = decodeJson(fileops::readFile(file, maxUnfinishedRecordBytes));
        UnfinishedRecord record;
        record.path = QString::fromStdString(json.at("path").get<std::string>());
        bool deviceOk = false;
        bool inodeOk = false;
        record.device = static_cast<dev_t>(QString::fromStdString(json.at("device").get<std::string>()).toULongLong(&deviceOk));
        record.inode = static_cast<ino_t>(QString::fromStdString(json.at("inode").get<std::string>()).toULongLong(&inodeOk));
        // A relative path would depend on the process's current folder and could name a different
        // file at each start.
        if (!deviceOk || !inodeOk || !QFileInfo(record.path).isAbsolute()) return std::nullopt;
        return record;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[arquivos] registro de gravação ilegível:" << file << "-" << e.what();
        return std::nullopt;
    }
}

enum class LeftoverOutcome {
    removed,
    // Gone, or another file in its place: nothing to do.
    notThere,
    // A running write holds it, or its folder is not there now: asked again at a later start.
    later,
};

LeftoverOutcome removeLeftoverIfSame(const UnfinishedRecord& record) {
    const QByteArray path = QFile::encodeName(record.path);
    // Never waits on a FIFO that wears the name, never follows a link.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // O_NOFOLLOW makes a link at this name fail with ELOOP; the recorded file was not a link,
        // so something else has taken its name.
        if (error == ELOOP) return LeftoverOutcome::notThere;
        const bool missing = error == ENOENT || error == ENOTDIR;
        // A missing file settles the matter only if its folder is there. With the folder gone too,
        // as on a disk that is not mounted, the record is kept, as it is after other errors such
        // as a refused permission.
        return missing && QFileInfo(QFileInfo(record.path).absolutePath()).isDir() ? LeftoverOutcome::notThere : LeftoverOutcome::later;
    }
    struct stat opened {};
    // Asked of the open descriptor, so the identity checked is that of the very file the lock
    // below is taken on.
    const bool same =
        ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == record.device && opened.st_ino == record.inode;
    LeftoverOutcome outcome = LeftoverOutcome::notThere;
    // A write that runs holds the lock; one that was killed holds nothing. A file system without
    // locks leaves the question to the name and inode.
    if (same && (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)) {
        struct stat there {};
        // The name is looked up again under the lock, because unlink() works by name: since the
        // open, the writer may have renamed its file onto the target, or another file may have
        // taken the name. Either way nothing is deleted.
        const bool stillThere =
            ::lstat(path.constData(), &there) == 0 && there.st_dev == opened.st_dev && there.st_ino == opened.st_ino;
        if (stillThere && ::unlink(path.constData()) == 0) outcome = LeftoverOutcome::removed;
        else if (stillThere) outcome = LeftoverOutcome::later;
    } else if (same) {
        outcome = LeftoverOutcome::later;
    }
    ::close(fd);
    return outcome;
}

}  // namespace

QString UnfinishedFiles::appFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/unfinished");
}

UnfinishedFiles::UnfinishedFiles(QString folder) : folder_(std::move(folder)) {}

QString UnfinishedFiles::remember(const QString& path, dev_t device, ino_t inode) const {
    // Padded to 16 digits, so that the name fits isUnfinishedRecordName(): the number 0x1f gives
    // "000000000000001f.json".
    const QString record =
        QStringLiteral("%1/%2.json").arg(folder_).arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    Json json = Json::object();
    json["path"] = path.toStdString();
    // Decimal strings hold all 64 bits exactly, and readUnfinishedRecord() expects strings, not
    // JSON numbers.
    json["device"] = QString::number(static_cast<qulonglong>(device)).toStdString();
    json["inode"] = QString::number(static_cast<qulonglong>(inode)).toStdString();
    try {
        fileops::makeFolder(folder_);
        fileops::writeAtomically(record, encodeJson(json, JsonStyle::indented));
        return record;
    } catch (const FileError& e) {
        qWarning().noquote() << "[arquivos] gravação sem registro; se for interrompida, fica para trás:" << path << "-" << e.what();
        // The empty name tells forget() that there is no record to delete.
        return {};
    }
}

void UnfinishedFiles::forget(const QString& record) const {
    if (record.isEmpty()) return;
    try {
        fileops::removeFile(record);
    } catch (const FileError& e) {
        qWarning().noquote() << "[arquivos] registro de gravação não apagado:" << e.what();
    }
}

int UnfinishedFiles::removeAbandoned(const std::function<bool()>& stop) const {
    int removed = 0;
    const QDir dir(folder_);
    // Hidden entries are asked for because the atomic writer's leftovers begin with a dot.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        // Asked before each entry; records not reached stay for the next pass.
        if (stop && stop()) break;
        const QString file = dir.filePath(name);
        if (isUnfinishedRecordLeftover(name)) {
            fileops::removeAbandonedTemporary(file);
            continue;
        }
        if (!isUnfinishedRecordName(name)) continue;
        const std::optional<UnfinishedRecord> record = readUnfinishedRecord(file);
        const LeftoverOutcome outcome = record ? removeLeftoverIfSame(*record) : LeftoverOutcome::notThere;
        // Skips forget(), so the record outlives this pass and its file is checked again.
        if (outcome == LeftoverOutcome::later) continue;
        if (outcome == LeftoverOutcome::removed) {
            ++removed;
            qInfo().noquote() << "[arquivos] sobra de uma gravação interrompida apagada:" << record->path;
        }
        forget(file);
    }
    return removed;
}

}  // namespace brivon
