#pragma once

#include <QString>

namespace brivon {

// A name that came from the network (a hello, a TXT record) as it may be shown or logged:
// control characters removed and cut to 64 characters.
QString shownName(const QString& received);

}  // namespace brivon
