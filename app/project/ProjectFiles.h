#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace brivon {

struct ProjectFile {
    // Below the walked folder, "/"-separated.
    QString relative;
    QString absolute;
    bool folder = false;
};

// Every folder and file below `folder`, parents before their contents. A link to a file counts
// as that file; a link to a folder is passed over, not entered, so a walk never leaves the tree
// nor loops; a broken link is passed over.
std::vector<ProjectFile> projectFilesOf(const QString& folder);

// Copies the tree that projectFilesOf sees into `target` (a staging folder: the files are new
// and written in place), creating folders as needed. `betweenBlocks` is called before each block
// of a file is read; what it throws ends the copy.
void copyProjectFolder(const QString& source, const QString& target, const std::function<void()>& betweenBlocks = {});

// Deletes `projects`/`id` with everything inside. The project first leaves the list whole, by
// one rename into a staging folder (ProjectStaging) in the media root `root`, or beside it in
// `projects` when that is on another disk; its files go from there, for hurriedRemoval at most
// once `hurried` says so (the app quits). What a kill, a quit or a file that does not go leaves
// there goes with the next listing. Links are deleted themselves, never followed: a link in the
// place of the project folder goes, what it leads to stays. Nothing when there is no such entry;
// FileError, and the project stays whole, when it cannot leave the list; FilesLeftBehind, the
// project out of the list, when the system refused to remove some of its files.
void removeProjectFolder(const QString& root, const QString& projects, const QString& id,
                         const std::function<bool()>& hurried = {});

}  // namespace brivon
