#pragma once

#include "media/UnfinishedFile.h"
#include "state/UserError.h"

#include <QString>

#include <optional>

namespace brivon::host {

// The file an export writes: an UnfinishedFile beside the chosen path (a hidden name of its own,
// recorded until the export ends), moved over that path only once the export is complete, so
// that a cancelled or failed export leaves any older file there as it was, and a killed one
// leaves nothing past the next start. Removed when let go without being kept.
class ExportFile {
public:
    // Raises UserError (a full disk, a folder that is gone, else a folder that cannot be written
    // to) with the system's description when the folder takes no file. `faults` are a test's.
    explicit ExportFile(QString target, UnfinishedFile::Faults faults = {});
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    const QString& target() const { return file_->target(); }
    const QString& temporary() const { return file_->path(); }

    // Puts the temporary file in the target's place, with the mode of the file it replaces (for a
    // new one, 0666 less the umask); false, with the system's description, when it cannot (the temporary file is
    // then removed), and the failure's kind.
    bool keep(QString* error, FailureKind* kind = nullptr);
    void discard();

private:
    // Always made; optional only so that the constructor can tell its failure.
    std::optional<UnfinishedFile> file_;
    bool open_ = true;
};

}  // namespace brivon::host
