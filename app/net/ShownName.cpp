/*
 * Filters a received name unit by unit, also dropping format characters and line or paragraph
 * separators.
 */
#include "ShownName.h"

namespace brivon {

namespace {
constexpr qsizetype longestName = 64;
}

QString shownName(const QString& received) {
    QString kept;
    kept.reserve(std::min(received.size(), longestName));
    for (const QChar c : received) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            continue;
        kept.append(c);
        // The limit counts kept UTF-16 units: 63 letters and an emoji stop at half the emoji, and
        // the chop below leaves 63.
        if (kept.size() >= longestName) break;
    }
    // A cut must not leave half a surrogate pair behind.
    if (!kept.isEmpty() && kept.back().isHighSurrogate()) kept.chop(1);
    return kept;
}

}  // namespace brivon
