/*
 * Splits the name of a text source into a layer id and an optional clip part, then turns that part
 * into an index. `parse` does not look at what the clip part holds, so a key may parse and still
 * give no index in `clipIndex`.
 */
#include "NativeTextKey.h"

#include <QStringList>

namespace brivon {

std::optional<NativeTextKey> NativeTextKey::parse(const QString& key) {
    const QString rest = key.mid(5);
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] != u'#') continue;
        const bool piece = i > start;
        if (piece) pieces.push_back(rest.mid(start, i - start));
        // Moves past the separator even when no piece came before it, so "text:##a" names layer
        // "a".
        start = i + 1;
        // One split only; a separator that left an empty piece does not count.
        if (piece) break;
    }
    if (start < rest.size()) pieces.push_back(rest.mid(start));
    if (pieces.isEmpty()) return std::nullopt;
    return NativeTextKey{.layerId = pieces[0],
                         .clipPart = pieces.size() > 1 ? std::optional(pieces[1]) : std::nullopt};
}

std::optional<std::size_t> NativeTextKey::clipIndex(std::size_t clipCount) const {
    if (!clipPart) return std::nullopt;
    const QString& part = *clipPart;
    const qsizetype digitsFrom = !part.isEmpty() && (part[0] == u'+' || part[0] == u'-') ? 1 : 0;
    // Refuses an empty part and a lone sign.
    if (part.size() == digitsFrom) return std::nullopt;
    // Checked by hand because toLongLong would also accept blanks around the number.
    for (qsizetype i = digitsFrom; i < part.size(); ++i)
        if (part[i] < u'0' || part[i] > u'9') return std::nullopt;
    bool ok = false;
    const qlonglong index = part.toLongLong(&ok);
    // Of 3 clips, "2" and "+2" give 2, "-0" gives 0, and "3", "-1" or a number too large for 64
    // bits give none.
    if (!ok || index < 0 || static_cast<unsigned long long>(index) >= clipCount) return std::nullopt;
    return static_cast<std::size_t>(index);
}

}  // namespace brivon
