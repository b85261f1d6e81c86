/*
 * Gives each interface language its name in that language, so a list of them reads the same
 * whichever language is in effect.
 */
#include "FixedTexts.h"

namespace brivon::fixedTexts {

QString languageName(Language language) {
    switch (language) {
    case Language::en: return QStringLiteral("English");
    case Language::es: return QStringLiteral("Español");
    case Language::it: return QStringLiteral("Italiano");
    case Language::pt: return QStringLiteral("Português");
    }
    return {};
}

}  // namespace brivon::fixedTexts
