/*
 * Formats a byte count in steps of 1024, so 1,572,864 bytes (1.5 times mib) reads "1.5 MB".
 */
#include "MediaSizeText.h"

namespace brivon {

QString mediaSizeText(qint64 bytes) {
    constexpr qint64 mib = 1 << 20, gib = qint64(1) << 30;
    if (bytes >= gib) return QString::number(double(bytes) / gib, 'f', 1) + QStringLiteral(" GB");
    if (bytes < mib) return QString::number(double(bytes) / 1024, 'f', 0) + QStringLiteral(" KB");
    // Rounding comes after the unit is chosen: 1,073,741,823 bytes is still below gib and reads
    // "1024.0 MB".
    return QString::number(double(bytes) / mib, 'f', 1) + QStringLiteral(" MB");
}

}  // namespace brivon
