#pragma once

#include <QString>

#include <sys/types.h>

#include <functional>

namespace brivon {

// The files the app is writing in the user's folders (exports under a temporary name), one small
// record each in a folder of the app's own state: the file's path, device and inode. A write that
// ends, however it ends, forgets its record; one that was killed leaves it, and removeAbandoned()
// at the next start deletes the file it names, only while that is still the same regular file and
// no running write holds its lock.
class UnfinishedFiles {
public:
    // "unfinished" in the app's data folder.
    static QString appFolder();

    explicit UnfinishedFiles(QString folder = appFolder());

    const QString& folder() const { return folder_; }

    // The record's path; empty, and the reason logged, when it cannot be written: the write goes on
    // without it.
    QString remember(const QString& path, dev_t device, ino_t inode) const;
    // Deletes the record; a failure is only logged (the next start finds the file gone).
    void forget(const QString& record) const;

    // Deletes the files of the records whose writes were cut short, until `stop` says so; how many
    // went. A record whose file is gone, or is another file now, is forgotten and that file left;
    // one on a folder that is not there (a disk not plugged in) is kept for a later start.
    int removeAbandoned(const std::function<bool()>& stop = {}) const;

private:
    QString folder_;
};

}  // namespace brivon
