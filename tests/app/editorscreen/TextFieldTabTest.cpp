// Tab and Shift+Tab in a text field of the editor page move the focus; elsewhere they walk the
// selected layer's vertices.
#include "TestSupport.h"

#include "editor/screen/EditorShortcuts.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brivon::testing {
namespace {

// Uses a plain page with two line edits and a button in place of the canvas, so the result depends
// on EditorShortcuts and Qt's own focus handling alone. The steps that would walk the vertices are
// only recorded.
class TextFieldTabTest : public ::testing::Test {
protected:
    TextFieldTabTest() {
        auto* layout = new QVBoxLayout(&page);
        name = new QLineEdit(&page);
        other = new QLineEdit(&page);
        button = new QPushButton(QStringLiteral("canvas"), &page);
        // Lets the button take the focus by Tab and by click, so it can stand for a canvas that
        // has the keyboard.
        button->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(name);
        layout->addWidget(other);
        layout->addWidget(button);
        EditorShortcuts::Actions actions;
        actions.cycleVertex = [this](int step) { steps.push_back(step); };
        new EditorShortcuts(&page, std::move(actions));
        page.show();
        page.activateWindow();
        // Focus changes take effect only in an active window, so no test may start before this.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&page, int(hangBound.count())));
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Goes to whichever widget has the focus at that moment, so a test has to call setFocus()
        // first.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        drainEvents();
    }

    QWidget page;
    QLineEdit* name;
    QLineEdit* other;
    QPushButton* button;
    std::vector<int> steps;
};

TEST_F(TextFieldTabTest, TabInATextFieldMovesTheFocusAndNeverTheVertices) {
    name->setFocus();
    drainEvents();
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), other);
    // Qt normally turns Shift+Tab into Key_Backtab. The press after it sends Key_Tab with Shift,
    // so both forms are shown to leave the vertices alone.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), name);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(name->text(), QString()) << "no tab character typed";
}

TEST_F(TextFieldTabTest, TabOutsideATextFieldWalksTheVertices) {
    button->setFocus();
    drainEvents();
    press(Qt::Key_Tab);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(steps, (std::vector<int>{1, -1}));
    // The button still has the focus, so the keys were used up by the walk and did not also move
    // the focus.
    EXPECT_EQ(QApplication::focusWidget(), button);
}

}  // namespace
}  // namespace brivon::testing
