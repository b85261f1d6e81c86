// What users read of a failure and in the file dialogs: their language's sentence naming the
// file or the OSC address, never the developer's text; readable colours in Qt's own dialog.
#include "Contrast.h"
#include "PickerTestSupport.h"

#include "widgets/OpenFileDialog.h"
#include "home/ImportProjectFile.h"
#include "l10n/L10n.h"
#include "osc/OscServer.h"
#include "settings/OscStatus.h"
#include "settings/screen/OscSection.h"
#include "settings/screen/SettingsTile.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

using namespace brivon;
using namespace brivon::testing;

namespace {

class UserFailureTexts : public MediaFixture {
protected:
    // Sets the language in two places: through useLanguage, and as a scope on `host`, from which
    // the widgets below it read. Calling it again replaces the earlier scope, so a test can go
    // through several languages.
    void speak(const char* code) {
        useLanguage(code);
        LocalizationScope::install(host, lookupAppLocalizations(code));
    }
};

// Developer text leaves marks a sentence for users never has.
void expectNoDeveloperText(const QString& text) {
    // The marks are matched anywhere and with their exact case, so a sentence that holds one
    // inside a longer word fails as well.
    EXPECT_FALSE(text.contains(u'[')) << text.toStdString();
    for (const char* word : {"zip", "UTF-8", "ilegível", "Not a"})
        EXPECT_FALSE(text.contains(QLatin1String(word))) << text.toStdString();
}

using brivon::test::contrast;

}  // namespace

TEST_F(UserFailureTexts, AFileThatIsNoProjectIsNamedInTheUsersLanguage) {
    const QString file = root.path() + "/in/First show.brvn";
    // The file exists and can be read, so the failure comes from its content alone. Its name has a
    // space, and the sentences must show that name without the folder.
    writeFile(file, "this is no zip archive at all");
    showHost();
    const std::pair<const char*, QString> expected[] = {
        {"pt", "Não foi possível abrir: \"First show.brvn\" não é um arquivo de projeto do Brivon."},
        {"es", "No se pudo abrir: \"First show.brvn\" no es un archivo de proyecto de Brivon."},
        {"en", "Could not open: \"First show.brvn\" is not a Brivon project file."},
    };
    for (const auto& [code, sentence] : expected) {
        speak(code);
        // Cleared in each round, so the wait below cannot end on the sentence of the language
        // before.
        messages.clear();
        await(importProjectFile(&host, container, file));
        ASSERT_TRUE(runUntil([&] { return !messages.isEmpty(); })) << code;
        EXPECT_EQ(messages.back(), sentence);
        expectNoDeveloperText(messages.back());
    }
    // A file that is not there at all.
    speak("pt");
    messages.clear();
    // Nothing was ever written under this name. A missing file gets a sentence of its own, not the
    // one about a wrong format.
    await(importProjectFile(&host, container, root.path() + "/in/gone.brvn"));
    ASSERT_TRUE(runUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.back(), "Não foi possível abrir: O arquivo \"gone.brvn\" não foi encontrado.");
}

TEST_F(UserFailureTexts, AnOscAddressThatIsNotTextIsNamedInTheUsersLanguage) {
    OscServer server(container, nullptr);
    // The escapes %ff and %fe stand for bytes that never occur in UTF-8, so no layer name can be
    // read from them. The sentence shows the address still escaped.
    const QString address = "/brivon/layer/%ff%fe/opacity";
    // The message goes straight to the handler, so no socket or port is needed.
    server.handle(OscMessage{.address = address, .args = {0.5}});
    ASSERT_TRUE(server.lastError().has_value());
    // The settings section takes the error from this provider, so the test passes on what the
    // server has recorded.
    container.notifier(oscStatusProvider).set(OscStatus{.lastError = server.lastError()});
    const std::pair<const char*, QString> expected[] = {
        {"pt", "O nome da camada em \"/brivon/layer/%ff%fe/opacity\" não é um texto válido."},
        {"es", "El nombre de capa en \"/brivon/layer/%ff%fe/opacity\" no es un texto válido."},
    };
    for (const auto& [code, sentence] : expected) {
        speak(code);
        // Built anew in each round and after speak, so its texts are made in the language under
        // test.
        OscSection section(container, &host);
        QString shown;
        // The tile is found by its style and not by its place in the section. If no tile shows an
        // error, `shown` stays empty and the comparison fails.
        for (const SettingsTile* tile : section.findChildren<SettingsTile*>())
            if (tile->subtitleLabel()->property("textStyle") == "error") shown = tile->subtitleLabel()->text();
        EXPECT_EQ(shown, sentence) << code;
        expectNoDeveloperText(shown);
    }
}

TEST_F(UserFailureTexts, QtsOwnFileDialogIsReadableOnTheDarkTheme) {
    QDir().mkpath(root.path() + "/shows");
    writeFile(root.path() + "/shows/First show.brvn", "x");
    writeFile(root.path() + "/shows/Rehearsal.brvn", "x");
    showHost();
    std::vector<std::pair<QString, double>> measured;
    // Registered before the dialog is opened, because chooseOpenFile returns only once it has
    // closed. The measuring therefore happens inside this callback, and the reject at its end lets
    // the call return.
    onNextPopup([&](QWidget* open) {
        auto* dialog = qobject_cast<QFileDialog*>(open);
        if (!dialog) {
            ADD_FAILURE() << "no file dialog";
            return;
        }
        dialog->resize(900, 560);
        dialog->setDirectory(root.path() + "/shows");
        drainEvents();
        for (const QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) {
            // Qt's dialog has both a list and a detail view of the folder and shows one of them at
            // a time, so the hidden one is left out.
            if (!view->isVisible()) continue;
            const QWidget* inside = view->viewport();
            // The text colour is the view's, but the background is taken from the viewport, the
            // widget that is painted behind the rows.
            measured.emplace_back(view->metaObject()->className(),
                                  contrast(view->palette().color(QPalette::Text), inside->palette().color(inside->backgroundRole())));
        }
        for (const QLineEdit* field : dialog->findChildren<QLineEdit*>()) {
            if (!field->isVisible()) continue;
            measured.emplace_back("QLineEdit", contrast(field->palette().color(QPalette::Text), field->palette().color(QPalette::Base)));
        }
        // The detail columns (size, type, date) as wide as their texts, once the folder is read.
        const QTreeView* details = dialog->findChild<QTreeView*>();
        ASSERT_NE(details, nullptr);
        // The folder is read in the background; two rows are the two files written above. The
        // events run afterwards let the column widths follow the new contents.
        runUntil([&] { return details->model()->rowCount(details->rootIndex()) == 2; });
        drainEvents();
        for (int column = 1; column < details->header()->count(); ++column) {
            if (details->isColumnHidden(column)) continue;
            // QTreeView makes sizeHintForColumn protected, while it is public in
            // QAbstractItemView, hence the cast. Column 0, the file name, is not measured.
            EXPECT_GE(details->columnWidth(column), static_cast<const QAbstractItemView*>(details)->sizeHintForColumn(column)) << column;
            // The column must also hold its own heading, which can be wider than the texts below
            // it.
            EXPECT_GE(details->columnWidth(column), details->header()->sectionSizeHint(column)) << column;
        }
        if (const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOT_DIR"); !folder.isEmpty()) {
            EXPECT_TRUE(dialog->grab().save(folder + "/file-dialog.png"));
        }
        dialog->reject();
    });
    chooseOpenFile(&host, "Open a project", "Brivon project", {"brvn"});
    // Guards the loop below, which would pass without a single measurement.
    ASSERT_GE(measured.size(), 3u) << "the side bar, the file list and the name field";
    // Checked after the dialog has closed and without stopping, so each poor colour pair is
    // reported with the name of its widget.
    for (const auto& [what, ratio] : measured) EXPECT_GE(ratio, 4.5) << what.toStdString();
}
