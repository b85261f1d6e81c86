#pragma once

#include "state/UserError.h"

#include <QString>

namespace brivon {

// The short code the host's export channel answers a failure with, for the kinds a user is told
// of in their own words; empty for Unexpected (the host then answers with the step that failed).
QString exportFailureCode(FailureKind kind);
// The kind of a code of the export channel; Unexpected for every other code.
FailureKind exportFailureKind(const QString& code);

}  // namespace brivon
