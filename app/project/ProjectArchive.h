#pragma once

#include "Project.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace brivon {

class AppLocalizations;
class MediaStore;

// The ".brvn" archive of a project: a ZIP file with the project folder's files under their
// relative paths and the shared media the scene references under their media paths ("library/",
// "collections/"). The blocking halves of export and import; ProjectStore runs them off the UI
// thread.
class ProjectArchive {
public:
    // Limits of an archive that is imported: more is refused before anything is written.
    static constexpr qint64 maxEntries = 20'000;
    static constexpr qint64 maxUnpackedBytes = 64LL << 30;
    static constexpr qint64 maxDocumentBytes = 64LL << 20;
    // Unpacked size per packed byte, for entries (and archives) large enough to matter; real
    // media barely compress, a zip bomb is far beyond.
    static constexpr qint64 maxRatio = 100;
    static constexpr qint64 ratioFloorBytes = 1LL << 20;

    // Writes the archive of the project whose folder is given; it appears at `archivePath` only
    // once complete, replacing a file that is there.
    static void write(const MediaStore& store, const QString& projectFolder, const Project& project,
                      const QString& archivePath);

    // An import whose project folder is in place but for its document, with the archived
    // library media waiting in a temporary folder to be imported.
    struct Staged {
        ProjectPtr archived;
        QString newId;
        std::shared_ptr<QTemporaryDir> staging;
        std::vector<QString> libraryFiles;
    };
    // Checks every entry (names, links, count, sizes) and reads the document before anything is
    // written; then creates the new project's folder and streams every entry but the library
    // media into place. A failure removes the new folder.
    static Staged stage(const MediaStore& store, const QString& archivePath, const AppLocalizations& l10n);

    // Not empty, no NUL, not absolute by Unix or Windows rules, no ".." segment with "\" read as
    // "/".
    static bool isSafeEntryName(const QString& name);
};

}  // namespace brivon
