#pragma once

// Printing of Qt points and texts in test failures, and points compared to a tolerance.
#include <gtest/gtest.h>

#include <QPointF>
#include <QString>

#include <cmath>
#include <ostream>
#include <vector>

inline void PrintTo(const QPointF& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace brivon::testing {

// Points compared to a tolerance, since QPointF's own == is fuzzy in its own way.
inline ::testing::AssertionResult nearPoint(const QPointF& actual, const QPointF& expected, double tolerance = 1e-9) {
    if (std::abs(actual.x() - expected.x()) <= tolerance && std::abs(actual.y() - expected.y()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x() << ", " << actual.y() << ") is not (" << expected.x()
                                         << ", " << expected.y() << ")";
}

inline ::testing::AssertionResult nearPoints(const std::vector<QPointF>& actual, const std::vector<QPointF>& expected,
                                             double tolerance = 1e-9) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " points instead of " << expected.size();
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (auto near = nearPoint(actual[i], expected[i], tolerance); !near) return near << " at point " << i;
    return ::testing::AssertionSuccess();
}

}  // namespace brivon::testing
