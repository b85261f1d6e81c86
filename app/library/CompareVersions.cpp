/*
 * Orders two version texts by reducing each to three integers and comparing these from left to
 * right.
 */
#include "CompareVersions.h"

#include <QStringList>

#include <array>

namespace brivon {

namespace {

std::array<long long, 3> versionParts(const QString& text) {
    const QString core = text.section(u'+', 0, 0).section(u'-', 0, 0);
    const QStringList parts = core.split(u'.');
    std::array<long long, 3> numbers{0, 0, 0};
    // Parts after the third are ignored and missing ones stay 0: "1.x" gives 1, 0, 0.
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        bool ok = false;
        const long long value = parts[i].toLongLong(&ok);
        numbers[static_cast<std::size_t>(i)] = ok ? value : 0;
    }
    return numbers;
}

}  // namespace

int compareVersions(const QString& a, const QString& b) {
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    // The first difference decides: for 1.10 against 1.9 the second part compares 10 with 9 and
    // gives 1.
    for (std::size_t i = 0; i < 3; ++i)
        if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
    return 0;
}

}  // namespace brivon
