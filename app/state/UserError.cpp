/*
 * Maps several errno values onto one failure kind through a single switch, so ENOSPC, EDQUOT and
 * EFBIG all read as a full disk.
 */
#include "UserError.h"

#include <cerrno>

namespace brivon {

FailureKind failureKindOfErrno(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FailureKind::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
        return FailureKind::FolderNotWritable;
    case ENOENT:
        return FailureKind::FileNotFound;
    default:
        return FailureKind::Unexpected;
    }
}

}  // namespace brivon
