#pragma once

#include "state/UserError.h"

#include <QString>

namespace brivon::host {

// The file an export writes: a hidden temporary file beside the chosen path, moved over that
// path only once the export is complete, so that a cancelled or failed export leaves any older
// file there as it was. Removed when let go without being kept.
class ExportFile {
public:
    // Raises UserError (a full disk, else a folder that cannot be written to) with the system's
    // description when the folder takes no file.
    explicit ExportFile(QString target);
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    const QString& target() const { return target_; }
    const QString& temporary() const { return temporary_; }

    // Puts the temporary file in the target's place, with the mode of the file it replaces (for a
    // new one, 0666 less the umask); false, with the system's description, when it cannot (the temporary file is
    // then removed), and the failure's kind.
    bool keep(QString* error, FailureKind* kind = nullptr);
    void discard();

private:
    QString target_;
    QString temporary_;
    bool open_ = true;
};

}  // namespace brivon::host
