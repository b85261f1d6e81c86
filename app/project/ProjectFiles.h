#pragma once

#include <QString>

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

// Copies the tree that projectFilesOf sees into `target`, creating folders as needed.
void copyProjectFolder(const QString& source, const QString& target);

// Deletes `projects`/`id` with everything inside. Links are deleted themselves, never followed:
// a link in the place of the project folder goes, what it leads to stays. Nothing when there is
// no such entry.
void removeProjectFolder(const QString& projects, const QString& id);

}  // namespace brivon
