/*
 * Checks how the app settles on a language and that the fixed texts need no language set to be
 * read.
 */
#include "l10n/FixedTexts.h"
#include "l10n/Language.h"

#include <gtest/gtest.h>

using namespace brivon;

TEST(Language, ChosenLanguageElseFirstSupportedSystemLanguageElseEnglish) {
    struct Case {
        std::optional<Language> chosen;
        QStringList system;
        Language expected;
    };
    // The system list is searched in order and unsupported entries are passed over: "fr-FR" gives
    // way to "es-ES", and only a list without any match, or an empty one, ends in English.
    const Case cases[] = {
        {Language::it, {"pt-BR"}, Language::it},
        {std::nullopt, {"fr-FR", "es-ES"}, Language::es},
        {std::nullopt, {"fr-FR"}, Language::en},
        {std::nullopt, {"pt-PT"}, Language::pt},
        {std::nullopt, {"pt_BR", "en-US"}, Language::pt},
        {std::nullopt, {}, Language::en},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveLanguage(c.chosen, c.system), c.expected) << c.system.join(',').toStdString();
}

TEST(Language, NamesAreWrittenInTheirOwnLanguage) {
    EXPECT_EQ(fixedTexts::languageName(Language::pt), "Português");
    EXPECT_EQ(fixedTexts::languageName(Language::es), "Español");
    EXPECT_EQ(fixedTexts::firstOutputName, "Saída 1");
}
