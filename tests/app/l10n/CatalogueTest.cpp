/*
 * Checks the message catalogue from two sides: a sweep over its entries and languages finds
 * missing texts and wrong placeholders, and samples compare finished sentences word for word.
 * Language sets are looked up by code and then asked for messages through typed methods. The last
 * tests follow a set to the places where it is read: the container's provider, the delegate, and
 * the scopes installed on widgets, where the nearest one above a view counts.
 */
#include "l10n/AppLocalizations.h"
#include "l10n/AppLocalizationsDelegate.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "state/Container.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QRegularExpression>
#include <QSet>

using namespace brivon;

namespace {

// Collects the names in braces, so "Layer {number}" gives "number". The result is a set: a name
// used twice counts once, and the order, which differs between languages, plays no part.
QSet<QString> placeholdersOf(const QString& text) {
    QSet<QString> names;
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z]+)\\}"));
    for (const auto& match : placeholder.globalMatch(text)) names.insert(match.captured(1));
    return names;
}

// Raises UnsupportedLocaleError for a language outside the catalogue; the lookup test below
// depends on it.
std::shared_ptr<const AppLocalizations> in(const char* code) {
    return lookupAppLocalizations(QString::fromLatin1(code));
}

}  // namespace

// Every message has a text in every language, and each text uses exactly the message's arguments.
TEST(Catalogue, EveryMessageExistsInEveryLanguageWithItsArguments) {
    // With an empty table the loops would check nothing and the test would pass.
    ASSERT_FALSE(messageEntries().empty());
    QSet<QString> names;
    for (const MessageEntry& entry : messageEntries()) {
        EXPECT_FALSE(names.contains(entry.name)) << entry.name.toStdString() << " is declared twice";
        names.insert(entry.name);
        const QSet<QString> arguments(entry.arguments.begin(), entry.arguments.end());
        for (Language language : supportedLanguages) {
            // The texts of an entry are indexed by the value of the enum, so their order must
            // follow the order of Language.
            const auto index = static_cast<std::size_t>(language);
            const std::string where = entry.name.toStdString() + " in " + languageCode(language).toStdString();
            EXPECT_FALSE(entry.other[index].trimmed().isEmpty()) << where << " is missing";
            // Comparing whole sets works both ways: an argument that the translation forgot and a
            // placeholder that the message does not have both fail.
            EXPECT_EQ(placeholdersOf(entry.other[index]), arguments) << where;
            // The singular writes its 1 as a literal digit, as in "1 layer", so it is checked for
            // that digit and not for placeholders.
            if (entry.plural) {
                EXPECT_FALSE(entry.one[index].trimmed().isEmpty()) << where << " (one) is missing";
                EXPECT_TRUE(entry.one[index].contains(QLatin1Char('1'))) << where << " (one) spells the 1";
            }
        }
    }
    for (const ChoiceEntry& entry : choiceEntries())
        for (const QString& text : entry.texts)
            EXPECT_FALSE(text.trimmed().isEmpty()) << entry.message.toStdString() << " " << entry.key.toStdString();
}

TEST(Catalogue, PluralTakesTheSingularOnlyForExactlyOne) {
    EXPECT_EQ(in("en")->layerCount(1), "1 layer");
    // Zero takes the plural text, in the other languages too, as the loop below confirms.
    EXPECT_EQ(in("en")->layerCount(0), "0 layers");
    EXPECT_EQ(in("en")->layerCount(2), "2 layers");
    EXPECT_EQ(in("en")->penVertexCount(1), "1 vertex · tap the first one to close");
    EXPECT_EQ(in("en")->penVertexCount(12), "12 vertices · tap the first one to close");
    for (Language language : supportedLanguages) {
        AppLocalizations messages(language);
        EXPECT_NE(messages.layerCount(0), messages.layerCount(1));
        EXPECT_TRUE(messages.layerCount(0).startsWith(QLatin1String("0 "))) << languageCode(language).toStdString();
        // Builds the expected text from the one for 2: "2 layers" becomes "1000 layers", so a
        // grouped "1,000 layers" would fail. This holds as long as the text has no other 2 in it.
        EXPECT_EQ(messages.layerCount(1000), messages.layerCount(2).replace(QLatin1String("2"), QLatin1String("1000")))
            << "counts are plain decimals without grouping";
    }
}

TEST(Catalogue, SelectionMessagesTranslateIdentifiers) {
    struct Case {
        const char* id;
        const char* english;
    };
    // A dotted id gives the name of its last part, so "colecao.natal.neve" reads like "neve". The
    // id with a slash is not split, and an unknown id comes back as it is.
    for (const Case& c : {Case{"neve", "Snow"}, Case{"colecao.natal.neve", "Snow"}, Case{"testcard", "Test pattern (video)"},
                          Case{"natal/pinheiro", "natal/pinheiro"}, Case{"desconhecido", "desconhecido"}})
        EXPECT_EQ(in("en")->libraryEffectName(QString::fromUtf8(c.id)), QString::fromUtf8(c.english)) << c.id;
    EXPECT_EQ(in("en")->libraryCategory(QStringLiteral("festa")), "Party");
    EXPECT_EQ(in("it")->libraryCategory(QStringLiteral("festa")), "Festa");
    EXPECT_EQ(in("en")->libraryCategory(QStringLiteral("outra")), "outra");

    EXPECT_EQ(in("en")->authError(QStringLiteral("ACCOUNT_LOCKED")), "Too many attempts. Wait 15 minutes.");
    // An unknown code is set into a general sentence in the user's language, unlike unknown
    // effects and categories, which come back bare.
    EXPECT_EQ(in("en")->authError(QStringLiteral("SOMETHING_NEW")), "Unexpected error (SOMETHING_NEW).");
    EXPECT_EQ(in("pt")->authError(QStringLiteral("SOMETHING_NEW")), "Erro inesperado (SOMETHING_NEW).");
}

TEST(Catalogue, MessagesWithArgumentsInsertThem) {
    EXPECT_EQ(in("en")->defaultLayerName(3), "Layer 3");
    EXPECT_EQ(in("en")->copySuffix(QStringLiteral("Show")), "Show (copy)");
    EXPECT_EQ(in("en")->wizardProjecting(QStringLiteral("Snow")), "Projecting: Snow. Tap another to switch.");
    EXPECT_EQ(in("en")->rectanglesFound(2), "2 rectangle(s) found; using the largest. Adjust the handles if needed.");
    EXPECT_EQ(in("pt")->defaultOutputName(2), "Saída 2");
    EXPECT_EQ(in("en")->exportSummary("00:42", "1920×1080", 30, "12 MB", "00:05"),
              "Duration 00:42 · 1920×1080 @ 30 fps\nSize ~12 MB · export time ~00:05");
    // The remaining time is a message of its own, so it is translated first and then passed in as
    // an argument.
    EXPECT_EQ(in("en")->exportElapsed("00:10", in("en")->exportRemaining("00:10")), "Elapsed 00:10 · ~00:10 left");
    EXPECT_EQ(in("en")->projectorsCount(1, 2), "1/2 projector(s)");
    EXPECT_EQ(in("es")->volumePercent(50), "Volumen 50%");
    EXPECT_EQ(in("it")->verticesSnapped("Muro"), "Vertici di \"Muro\" agganciati alla superficie.");
}

// A value is inserted as it is, even when it looks like a placeholder of the same message.
TEST(Catalogue, ArgumentsAreInsertedInOnePass) {
    // Replacing one argument after the other would fail here: the inserted "{resolution}" would
    // itself be replaced by "1920×1080" in the second round.
    EXPECT_EQ(in("en")->exportOutputItem("{resolution}", "1920×1080"), "{resolution} · 1920×1080");
    EXPECT_EQ(in("en")->numberedName("{number}", 2), "{number} 2");
    EXPECT_EQ(in("en")->emptyOutputHint("{desk}", "Desk {output}").section('\n', 0, 0),
              "Output {desk} from Desk {output}: no layers on this output yet.");
    // The value also holds a brace that is never closed, which must not swallow the text after it.
    EXPECT_EQ(in("en")->copySuffix("{name} {x"), "{name} {x (copy)");
}

TEST(Catalogue, LookupIgnoresTheRegionAndRejectsOtherLanguages) {
    // Hyphen and underscore both separate the region, and both codes come down to the bare
    // language.
    EXPECT_EQ(in("pt-PT")->localeCode(), "pt");
    EXPECT_EQ(in("es_MX")->localeCode(), "es");
    try {
        in("fr");
        // Reached only when the lookup does not throw. The error must also name the code that was
        // asked for.
        FAIL() << "French is not in the catalogue";
    } catch (const UnsupportedLocaleError& error) {
        EXPECT_NE(std::string(error.what()).find("fr"), std::string::npos);
    }
}

TEST(Catalogue, CurrentSetIsPortugueseUntilTheRootViewSetsOne) {
    state::Container container;
    EXPECT_EQ(container.read(l10nProvider)->localeCode(), "pt");
    // Read while the Portuguese set is current and compared after two changes: a text already
    // handed out stays "Camada 1".
    const QString italianName = container.read(l10nProvider)->defaultLayerName(1);
    container.notifier(l10nProvider).setCurrent(in("it"));
    EXPECT_EQ(container.notifier(l10nProvider).current().defaultLayerName(1), "Livello 1");
    container.notifier(l10nProvider).setCurrent(in("en"));
    EXPECT_EQ(container.read(l10nProvider)->defaultLayerName(1), "Layer 1");
    EXPECT_EQ(italianName, "Camada 1");

    state::Container otherEngine;
    EXPECT_EQ(otherEngine.read(l10nProvider)->localeCode(), "pt") << "each UI engine has its own current set";
}

TEST(Catalogue, DelegateLoadsTheSetOfASupportedLanguageAtOnce) {
    const AppLocalizationsDelegate delegate;
    EXPECT_TRUE(delegate.isSupported(QStringLiteral("it")));
    EXPECT_TRUE(delegate.isSupported(QStringLiteral("pt_PT")));
    EXPECT_FALSE(delegate.isSupported(QStringLiteral("fr")));
    const auto loaded = delegate.load(QStringLiteral("es-MX"));
    // No event loop runs here, so the future has to be finished on return; result() would block on
    // one that is not.
    ASSERT_TRUE(loaded.isFinished());
    EXPECT_EQ(loaded.result()->localeCode(), "es");
    EXPECT_FALSE(delegate.shouldReload(AppLocalizationsDelegate()));
}

TEST(Catalogue, ViewsReadTheNearestScopeAndRaiseWithoutOne) {
    QWidget root;
    auto* panel = new QWidget(&root);
    auto* label = new QLabel(panel);
    // Neither the panel nor the root has a scope yet, so the search upwards from the label ends
    // without a find.
    EXPECT_THROW(AppLocalizations::of(label), std::logic_error);

    LocalizationScope::install(root, in("it"));
    EXPECT_EQ(AppLocalizations::of(label)->localeCode(), "it");
    LocalizationScope::install(*panel, in("en"));
    EXPECT_EQ(AppLocalizations::of(label)->localeCode(), "en") << "the nearest scope wins";
    // The panel's scope applies only below the panel; the root still reads its own.
    EXPECT_EQ(AppLocalizations::of(&root)->localeCode(), "it");

    LocalizationScope::install(root, in("es"));
    EXPECT_EQ(AppLocalizations::of(&root)->localeCode(), "es") << "a second install replaces the set";
    // The search covers all descendants: one scope on the root and one on the panel. A third would
    // mean that the second install on the root had added to the first.
    EXPECT_EQ(root.findChildren<LocalizationScope*>().size(), 2);
}
