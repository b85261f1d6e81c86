/*
 * Tests whether a date falls in a yearly window, ignoring the year.
 */
#include "FeaturedWindow.h"

namespace brivon {

bool FeaturedWindow::contains(const QDate& date) const {
    const int today = date.month() * 100 + date.day();
    const int from = fromMonth * 100 + fromDay;
    const int to = toMonth * 100 + toDay;
    // From 1220 to 106 wraps: 1225 passes the first test, 103 the second, 601 neither.
    return to >= from ? from <= today && today <= to : today >= from || today <= to;
}

}  // namespace brivon
