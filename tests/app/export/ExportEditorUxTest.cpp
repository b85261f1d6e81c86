/*
 * Types a time into each end of the export range, presses both Enter keys and checks that the
 * dialog takes the value but stays open, asking for a file only once the export button is clicked.
 */
#include "ExportDialogFixture.h"

#include <QTest>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

TEST_F(ExportDialogTest, EnterInARangeFieldConfirmsTheFieldAndStartsNothing) {
    load(QSizeF(320, 180));
    struct Case {
        const char* field;
        const char* typed;
        Duration start, end;
    };
    // The end not typed in must keep its value: "0.2" gives 200 ms to 1 s, and "2.5" gives 0 s to
    // 2500 ms, so nothing carries over from the first case.
    for (const Case c : {Case{"exportStart", "0.2", 200ms, 1s}, Case{"exportEnd", "2.5", 0s, 2500ms}}) {
        SCOPED_TRACE(c.field);
        open();
        bool asked = false;
        dialog->setSaveDialog([&](QWidget*, const QString&, const QString&) {
            asked = true;
            return QString();
        });
        QLineEdit* field = child<ValueSlider>(c.field)->field();
        field->setFocus();
        // Typing then replaces the old value instead of adding to it.
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        // Qt reports the keypad's Enter as a different key from Return, so both are pressed.
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        drainEvents();
        EXPECT_EQ(dialog->settings().start, c.start);
        EXPECT_EQ(dialog->settings().end, c.end);
        EXPECT_FALSE(asked) << "the export began";
        EXPECT_FALSE(dialog->shownProgress());
        EXPECT_TRUE(dialog->isVisible());
        // The button still starts it.
        QTest::mouseClick(child<QPushButton>("exportButton"), Qt::LeftButton);
        EXPECT_TRUE(asked);
        delete dialog.data();
    }
}
