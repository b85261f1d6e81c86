#pragma once

#include <QDate>

namespace brivon {

// A yearly period of a remote collection, both ends inclusive; it may wrap over the year end.
struct FeaturedWindow {
    int fromMonth = 1;
    int fromDay = 1;
    int toMonth = 12;
    int toDay = 31;

    bool contains(const QDate& date) const;
};

}  // namespace brivon
