/*
 * Translates between failure kinds and the export channel's short text codes. Both directions
 * search the same table, so a pair changed there changes for both at once.
 */
#include "ExportFailure.h"

#include <array>
#include <utility>

namespace brivon {

namespace {

// Both lookups stop at the first match, so a kind or a code must not stand here twice. The size
// has to equal the number of entries: a spare slot would hold a null code, which compares equal to
// an empty string.
constexpr std::array<std::pair<FailureKind, const char*>, 6> codes{{{FailureKind::DiskFull, "diskFull"},
                                                                     {FailureKind::FolderNotWritable, "folderNotWritable"},
                                                                     {FailureKind::FolderGone, "folderGone"},
                                                                     {FailureKind::CodecSize, "codecSize"},
                                                                     {FailureKind::SizeMemory, "sizeMemory"},
                                                                     {FailureKind::MediaUnreadable, "mediaUnreadable"}}};

}  // namespace

QString exportFailureCode(FailureKind kind) {
    for (const auto& [known, code] : codes)
        if (known == kind) return QString::fromLatin1(code);
    return {};
}

FailureKind exportFailureKind(const QString& code) {
    for (const auto& [kind, known] : codes)
        if (code == QLatin1String(known)) return kind;
    return FailureKind::Unexpected;
}

}  // namespace brivon
