// The pairing-code prompt under the offscreen platform.
#include "TestSupport.h"

#include "l10n/AppLocalizations.h"
#include "stations/PairingCodeDialog.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace brivon;
using namespace brivon::testing;

namespace {

// The text is compared with the shown label, so callers pass the word of the dialog's language,
// such as "Salvar" under Language::pt.
QPushButton* buttonNamed(QWidget& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

// promptPairingCode hands back only a future, so the dialog has to be looked up among the
// top-level widgets. The visibility check matters when one test prompts several times: a closed
// dialog that still exists must not be taken for the new one.
PairingCodeDialog* openDialog() {
    const auto dialogs = QApplication::topLevelWidgets();
    for (QWidget* widget : dialogs)
        if (auto* dialog = qobject_cast<PairingCodeDialog*>(widget); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

}  // namespace

TEST(PairingCodeDialog, TheFourthDigitClosesItAndLettersNeverEnter) {
    const AppLocalizations l10n(Language::en);
    QFuture<std::optional<QString>> code = promptPairingCode(nullptr, "Palco · Pairing code", l10n);
    PairingCodeDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Palco · Pairing code");
    EXPECT_EQ(dialog->field()->placeholderText(), "0000");
    // The field drops a and b and keeps 4, 8 and 2, one digit short of closing the dialog.
    QTest::keyClicks(dialog->field(), "4a8b2");
    EXPECT_EQ(dialog->field()->text(), "482");
    QTest::keyClicks(dialog->field(), "1");
    EXPECT_EQ(await(code), "4821");
}

TEST(PairingCodeDialog, SaveGivesWhatIsTypedAndCancelGivesNothing) {
    const AppLocalizations l10n(Language::pt);
    QFuture<std::optional<QString>> saved = promptPairingCode(nullptr, "T", l10n);
    PairingCodeDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Two digits do not close the dialog by themselves, so Save is what hands over the short code.
    QTest::keyClicks(dialog->field(), "12");
    buttonNamed(*dialog, "Salvar")->click();
    EXPECT_EQ(await(saved), "12");

    QFuture<std::optional<QString>> cancelled = promptPairingCode(nullptr, "T", l10n);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Something is typed first, so that the empty result can only come from cancelling and not
    // from an empty field.
    QTest::keyClicks(dialog->field(), "12");
    buttonNamed(*dialog, "Cancelar")->click();
    EXPECT_EQ(await(cancelled), std::nullopt);

    QFuture<std::optional<QString>> empty = promptPairingCode(nullptr, "T", l10n);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    EXPECT_EQ(await(empty), std::nullopt) << "an empty code is none";
}
