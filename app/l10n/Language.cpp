/*
 * Turns languages into codes and locale names back into languages, and picks the interface
 * language from a choice or the system's list. Reading a locale compares against languageCode for
 * each supported language, so the two directions cannot disagree.
 */
#include "Language.h"

namespace brivon {

QString languageCode(Language language) {
    switch (language) {
    case Language::en: return QStringLiteral("en");
    case Language::es: return QStringLiteral("es");
    case Language::it: return QStringLiteral("it");
    case Language::pt: return QStringLiteral("pt");
    }
    return QStringLiteral("en");
}

std::optional<Language> languageOfLocale(const QString& locale) {
    // Cuts at the first hyphen, then at the first underscore, so "PT-br" and "pt_PT" both come out
    // as "pt".
    const QString code = locale.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).trimmed().toLower();
    for (Language language : supportedLanguages)
        if (languageCode(language) == code) return language;
    return std::nullopt;
}

Language resolveLanguage(std::optional<Language> chosen, const QStringList& systemLanguages) {
    if (chosen) return *chosen;
    for (const QString& locale : systemLanguages)
        if (auto language = languageOfLocale(locale)) return *language;
    // The front of supportedLanguages is the fallback, so reordering that array changes the
    // default.
    return supportedLanguages.front();
}

}  // namespace brivon
