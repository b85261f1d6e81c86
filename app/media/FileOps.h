#pragma once

#include <QByteArray>
#include <QString>

#include "state/UserError.h"

#include <functional>
#include <stdexcept>

namespace brivon {

// A file-system operation that failed: what was tried, on which path, and the system's reason
// (the detail), with the kind a user is told of (a full disk, a folder that cannot be written...).
class FileError : public UserError {
public:
    explicit FileError(const QString& message, FailureKind kind = FailureKind::Unexpected, QString subject = {})
        : UserError(kind, message, std::move(subject)) {}
};

namespace fileops {

// Writes the whole file under a fresh temporary name beside it, syncs it and checks its size,
// then renames it over the target (a link there is replaced, never written through; a file's
// permission bits are kept) and syncs the folder. On any failure the temporary file goes, the
// old file stays byte for byte, and a FileError says why (a full disk, a folder that cannot be
// written...).
void writeAtomically(const QString& path, const QByteArray& bytes);

// Copies `source` to `target` the same way.
void copyAtomically(const QString& source, const QString& target);

// Renames, replacing `target` when it exists; false when the system refuses (another volume...).
bool renameReplacing(const QString& source, const QString& target);

// Renames unless an entry (a link too) is at `target`: false then, and nothing moves. A folder
// moves whole. FileError when the system refuses (another volume...).
bool renameIfAbsent(const QString& source, const QString& target);

// Brings the folder's entries (a rename, a new file) to the disk. File systems that cannot sync
// a folder leave nothing to do.
void syncFolder(const QString& folder);

// Deletes a temporary file that writeAtomically() left when it was cut short (a kill, a power
// cut); false, and the file stays, while a write still holds it or when it cannot go.
bool removeAbandonedTemporary(const QString& path);

// Deletes a file (a link itself, never what it leads to); nothing when there is none. FileError
// with the system's kind when it cannot.
void removeFile(const QString& path);

// Deletes an empty folder (never what a link leads to); nothing when there is none. FileError with
// the system's kind when it cannot.
void removeFolder(const QString& path);

// For tests: while one lives, removeFile() and removeFolder() of a path fail with the errno that
// `errorFor` gives for it (0: removed as usual), as a disk that refuses does, whoever runs the test
// (root included). One at a time.
class RemovalFault {
public:
    explicit RemovalFault(std::function<int(const QString& path)> errorFor);
    ~RemovalFault();
    RemovalFault(const RemovalFault&) = delete;
    RemovalFault& operator=(const RemovalFault&) = delete;
};

// Creates the folder and its missing parents.
void makeFolder(const QString& path);

// The kind of a failed call that made, wrote or moved a file in `folder`: FolderGone when the
// folder is no longer there; a missing file in a folder that is there has no kind of its own.
FailureKind failureKindIn(int error, const QString& folder);

// Reads a whole file of at most `limit` bytes.
QByteArray readFile(const QString& path, qint64 limit);

}  // namespace fileops
}  // namespace brivon
