#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace brivon {

// The interface languages, in the order the application lists them as supported.
enum class Language { en, es, it, pt };

inline constexpr std::array<Language, 4> supportedLanguages{Language::en, Language::es, Language::it, Language::pt};

QString languageCode(Language language);

// The language of a locale name such as "pt", "pt-BR" or "pt_PT" (the region is ignored);
// none when it is not one of the four.
std::optional<Language> languageOfLocale(const QString& locale);

// A chosen language is used as it is; without one, the first of the system's preferred
// languages that is supported; English when none is.
Language resolveLanguage(std::optional<Language> chosen, const QStringList& systemLanguages);

}  // namespace brivon
