#pragma once

#include <QString>

namespace brivon {

// Negative, zero or positive as version `a` is below, equal to or above `b`. Each is cut at its
// first "+" and then at its first "-"; the first three dot-separated parts are compared as
// integers (a missing or non-numeric part counts 0): 1.10 > 1.9, 2.0.0+57 == 2, 1.2.3-beta == 1.2.3.
int compareVersions(const QString& a, const QString& b);

}  // namespace brivon
