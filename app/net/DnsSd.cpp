/*
 * Looks a TXT key up by exact, case-sensitive comparison; the first of duplicates wins.
 */
#include "DnsSd.h"

namespace brivon {

std::optional<QString> ResolvedService::txtValue(const QString& key) const {
    for (const auto& [name, value] : txt)
        if (name == key) return value;
    return std::nullopt;
}

}  // namespace brivon
