#pragma once

#include "model/Duration.h"

#include <QString>

#include <optional>

namespace brivon {

// One step of an export as the dialog shows it. Only the last record of an export is done; a
// cancelled or failed export says so in its last record.
struct ExportProgress {
    // 0..1.
    double fraction = 0;
    QString label;
    bool done = false;
    bool cancelled = false;
    std::optional<QString> error;
    // Since the export started; absent only in the first record.
    std::optional<Duration> elapsed;

    bool operator==(const ExportProgress&) const = default;
};

}  // namespace brivon
