#pragma once

#include "ImportChecks.h"
#include "Project.h"
#include "ProjectStaging.h"
#include "media/UnfinishedFile.h"

#include <QString>

#include <cstdint>
#include <functional>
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
    // The scene document inside a project folder and an archive.
    static inline const QString documentName = QStringLiteral("project.json");

    // Limits of an archive that is imported: what the directory declares beyond them is refused
    // before anything is written, and the bytes actually unpacked are held to them too, per
    // entry and in all, whatever the headers say.
    static constexpr qint64 maxEntries = 20'000;
    static constexpr std::uint64_t maxUnpackedBytes = 64ULL << 30;
    static constexpr qint64 maxDocumentBytes = 64LL << 20;
    // Unpacked size per packed byte, for entries (and archives) large enough to matter; real
    // media barely compress, a zip bomb is far beyond.
    static constexpr std::uint64_t maxRatio = 100;
    static constexpr std::uint64_t ratioFloorBytes = 1ULL << 20;

    // Writes the archive of the project whose folder is given into an UnfinishedFile beside
    // `archivePath`, which appears there only once complete, replacing a file that is there; no
    // other file is made or deleted. Once `stopping` says so (the app quits) it stops between
    // files and blocks with WorkStopped, leaving nothing. FileError with the kind of what failed
    // (a full disk, a folder gone or not writable, a project file unreadable); `faults` are a
    // test's.
    static void write(const MediaStore& store, const QString& projectFolder, const Project& project,
                      const QString& archivePath, const std::function<bool()>& stopping = {},
                      const UnfinishedFile::Faults& faults = {});

    // An import staged whole but for its document: the project's files in the staging's project
    // folder, the archived library media waiting in its shared folder (on the media root's file
    // system, so moving them into the library is a rename). The collection files the scene uses
    // and the media root lacks are in place already.
    struct Staged {
        ProjectPtr archived;
        QString newId;
        std::shared_ptr<ProjectStaging> staging;
        std::vector<QString> libraryFiles;
    };
    // Checks every entry (names, links, count, sizes) and reads the document before anything is
    // written; then makes the staging folder and streams every entry into it, the checks looked
    // at after each entry and between blocks. A failure (ImportStopped too) removes the staging.
    static Staged stage(const MediaStore& store, const QString& archivePath, const AppLocalizations& l10n,
                        const ImportChecks& checks);

    // Not empty, no NUL, not absolute by Unix or Windows rules, no ".." segment with "\" read as
    // "/".
    static bool isSafeEntryName(const QString& name);
};

}  // namespace brivon
