#pragma once

#include "UnfinishedFiles.h"

#include <QString>

#include <sys/types.h>

#include <functional>

namespace brivon {

// A file a long write (an export) fills beside its target under a hidden name of its own,
// ".<name>.<8 hex digits>.part", made by this object alone (never over an entry that is there)
// and locked while it lives. Its path, device and inode are recorded in UnfinishedFiles until the
// write ends, so that a killed process leaves nothing past the next start. keep() moves it onto
// the target; otherwise it is deleted, and only while the name still holds the file made here.
class UnfinishedFile {
public:
    // The steps a test can make fail as the system would, with an errno (ENOSPC...).
    enum class Step { create, write, sync, place };
    // The errno a step fails with; 0 lets it run.
    using Faults = std::function<int(Step)>;

    // FileError with the system's kind when the folder takes no new file (FolderGone when it is
    // not there).
    explicit UnfinishedFile(QString target, Faults faults = {}, UnfinishedFiles records = UnfinishedFiles());
    ~UnfinishedFile();
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;

    const QString& target() const { return target_; }
    const QString& path() const { return path_; }
    // Open for writing until the file is kept or discarded.
    int descriptor() const { return fd_; }

    // Writes all of `data` at `offset`; the system's error, 0 when written. It throws nothing: C
    // libraries call it.
    int writeAt(qint64 offset, const char* data, qint64 size) noexcept;
    // Brings the file's bytes to the disk; FileError (a full disk...) when it cannot.
    void sync();
    // Renames the file over the target and forgets its record; FileError (FolderGone when the
    // folder went meanwhile) when it cannot, and the file is deleted.
    void keep();
    // Deletes the file and forgets its record; once.
    void discard();

private:
    [[noreturn]] void fail(const QString& what, int error);
    int fault(Step step) const { return faults_ ? faults_(step) : 0; }

    QString target_;
    QString path_;
    Faults faults_;
    UnfinishedFiles records_;
    QString record_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    int fd_ = -1;
};

}  // namespace brivon
