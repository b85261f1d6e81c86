/*
 * Checks that texts belonging to Qt itself change with the app's language. One test looks for the
 * catalogue files on disk; the other starts the app in Italian, switches through the settings
 * notifier and after each switch compares a direct translation lookup with the labels of a newly
 * built file dialog.
 */
#include "MainEngine.h"

#include "l10n/ToolkitTranslations.h"
#include "settings/SettingsNotifier.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>

using namespace brivon;
using brivon::testing::MainEngine;
using brivon::testing::runUntil;

namespace {

// The label texts of Qt's own file dialog, built as the app builds one.
QStringList fileDialogLabels() {
    QFileDialog dialog;
    // A native dialog belongs to the platform and has no QLabel children to read, so Qt's own
    // widgets are forced.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList texts;
    for (const auto* label : dialog.findChildren<QLabel*>()) texts << label->text();
    return texts;
}

QString lookIn() {
    // With no matching translation installed, translate() returns the English source text, which
    // is how the tests tell English from a loaded catalogue.
    return QCoreApplication::translate("QFileDialog", "Look in:");
}

}  // namespace

// A missing catalogue is a broken install, not a reason to skip.
TEST(ToolkitTexts, EveryLanguageHasItsInstalledCatalogue) {
    for (Language language : supportedLanguages) {
        const QString file = ToolkitTranslations::folder() + "/" + ToolkitTranslations::catalogueName(language) + ".qm";
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    }
    // The Portuguese catalogue name carries a region, so it cannot be formed from the language
    // code alone.
    EXPECT_EQ(ToolkitTranslations::catalogueName(Language::pt), "qtbase_pt_BR");
}

TEST(ToolkitTexts, QtsOwnDialogsFollowTheInterfaceLanguage) {
    MainEngine main(QStringLiteral("it"));
    main.start();
    BrivonApp& root = *main.root();
    ASSERT_TRUE(runUntil([&] { return root.language() == Language::it; }));
    const QString italian = lookIn();
    EXPECT_NE(italian, "Look in:");
    EXPECT_TRUE(fileDialogLabels().contains(italian));

    // Each further language must give a text not seen before, so a catalogue left active from the
    // previous language would fail here.
    QStringList seen{italian};
    for (Language language : {Language::es, Language::pt}) {
        main.container().notifier(settingsProvider).setLocale(language);
        ASSERT_TRUE(runUntil([&] { return root.language() == language; }));
        EXPECT_FALSE(seen.contains(lookIn())) << lookIn().toStdString();
        EXPECT_TRUE(fileDialogLabels().contains(lookIn()));
        seen << lookIn();
    }

    main.container().notifier(settingsProvider).setLocale(Language::en);
    ASSERT_TRUE(runUntil([&] { return root.language() == Language::en; }));
    // Going back to English must uncover the source text again, so the Portuguese catalogue may no
    // longer answer.
    EXPECT_EQ(lookIn(), "Look in:");
    EXPECT_TRUE(fileDialogLabels().contains("Look in:"));
}
