/*
 * Chooses a display text from a map keyed by language code; an item's own last resort is the tail
 * of its id, so "a/b" gives "b".
 */
#include "LibraryItem.h"

namespace brivon {

QString localizedName(const QMap<QString, QString>& names, const QString& language, const QString& fallback) {
    for (const QString& code : {language, QStringLiteral("en"), QStringLiteral("pt")})
        if (const auto found = names.constFind(code); found != names.constEnd()) return *found;
    return fallback;
}

QString LibraryItem::name(const QString& language) const {
    return localizedName(names, language, id().section(u'/', -1));
}

}  // namespace brivon
