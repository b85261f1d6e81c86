// The properties column as a keyboard user and a user switching layers meet it: a new selection
// shown from the top, and Tab through every control in reading order and back to the canvas.
#include "PanelsTestSupport.h"
#include "PickerTestSupport.h"

#include "show/PlaybackNotifier.h"
#include "widgets/KeyframeButton.h"
#include "widgets/ValueSlider.h"
#include "editor/panels/ColumnTabOrder.h"
#include "editor/panels/ContentSection.h"
#include "editor/panels/LayerNameField.h"
#include "editor/panels/LayerProperties.h"
#include "editor/panels/PropertiesPanel.h"
#include "editor/panels/SwitchRow.h"
#include "editor/panels/TextEditor.h"
#include "editor/panels/VerticesSection.h"
#include "editor/screen/EditorShortcuts.h"
#include "model/TextPaint.h"
#include "widgets/ToggleSwitch.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Spreads the vertices evenly on a circle of radius 0.3 about the middle, starting at the right:
// with six, vertex 0 is at (0.8, 0.5) and vertex 3 at (0.2, 0.5).
ShapePtr polygon(int count) {
    std::vector<QPointF> points;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / count;
        points.emplace_back(0.5 + 0.3 * std::cos(angle), 0.5 + 0.3 * std::sin(angle));
    }
    return Shape::ofKind(ShapeKind::polygon, points);
}

// Places the panel beside a plain focusable widget that acts as the canvas, and installs the
// editor's shortcuts on their common window. Keys that get past a control show up in the counters,
// so a test can tell who handled them.
class PropertiesColumn : public MediaFixture {
protected:
    // An ASSERT here ends this function but not the test that called it.
    void open() {
        host.resize(460, 800);
        panel = new PropertiesPanel(container, &host);
        panel->setGeometry(0, 0, 320, 800);
        canvas = new QWidget(&host);
        canvas->setFocusPolicy(Qt::StrongFocus);
        canvas->setGeometry(340, 0, 100, 100);
        // The panel calls this when Tab runs past either end of the column; moving the focus on is
        // left to the callback.
        panel->setTabExit([this] {
            ++left;
            canvas->setFocus(Qt::TabFocusReason);
        });
        EditorShortcuts::Actions actions;
        actions.cycleVertex = [this](int step) { steps.push_back(step); };
        actions.togglePlay = [this] { ++plays; };
        new EditorShortcuts(&host, std::move(actions));
        showHost();
        // Qt reports a focus widget only for an active window, and press() sends its keys to that
        // widget.
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host, int(hangBound.count())));
    }
    LayerProperties* page() { return panel->layerPage(); }
    void select(const QString& id) {
        container.notifier(selectionProvider).select(id);
        drainEvents();
    }
    // Something must hold the focus when this is called, as the key goes to the focused widget and
    // not to a fixed one.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        drainEvents();
    }
    // In the panel's coordinates, so that controls nested in different parents can be compared.
    QRect placed(QWidget* widget) const { return QRect(widget->mapTo(panel, QPoint(0, 0)), widget->size()); }

    // Every control a user can operate with the keyboard, as shown now.
    std::vector<QWidget*> operable() const {
        // Collected by widget type and not from the tab chain, so a control missing from the chain
        // is still found here.
        std::vector<QWidget*> found;
        for (QWidget* widget : panel->findChildren<QWidget*>())
            if (widget->isVisible() && widget->isEnabled() &&
                (qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
                 qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractButton*>(widget)))
                found.push_back(widget);
        return found;
    }

    QPointer<PropertiesPanel> panel;
    QWidget* canvas = nullptr;
    // How often the column handed the focus back to the canvas.
    int left = 0;
    int plays = 0;
    std::vector<int> steps;
};

}  // namespace

TEST_F(PropertiesColumn, ANewSelectionIsShownFromTheTop) {
    loadLayers({colourLayer("quad"), colourLayer("poly", "out-1", polygon(6))});
    select("quad");
    open();
    QScrollBar* bar = page()->scrollArea()->verticalScrollBar();
    // Without anything to scroll, the checks for position 0 below would pass by themselves.
    ASSERT_GT(bar->maximum(), 0);

    bar->setValue(bar->maximum());
    const int scrolled = bar->value();
    controller().setOpacity("quad", 0.5);
    drainEvents();
    EXPECT_EQ(bar->value(), scrolled) << "an edit of the layer shown keeps the place";

    // The last case picks the same layer again after an empty selection, which must count as a new
    // selection too.
    const struct {
        const char* from;
        const char* to;
        bool throughNothing;
    } cases[] = {{"quad", "poly", false}, {"poly", "quad", false}, {"quad", "quad", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        select(c.from);
        bar->setValue(bar->maximum());
        ASSERT_GT(bar->value(), 0);
        if (c.throughNothing) {
            container.notifier(selectionProvider).select(std::nullopt);
            drainEvents();
        }
        select(c.to);
        EXPECT_EQ(bar->value(), 0);
        // The visible region is empty for a widget scrolled out of view, so this checks what the
        // user sees and not just the bar's number.
        EXPECT_FALSE(page()->nameField()->visibleRegion().isEmpty()) << "the name field in view";
    }
}

TEST_F(PropertiesColumn, TabVisitsEveryControlInReadingOrderThenGoesBackToTheCanvas) {
    // The mask and the 20 vertices make the polygon's column long, so Tab has to reach controls
    // far below the visible part.
    const auto mask = LayerMask::make({.vertices = {Vertex{.p = {0.1, 0.1}}, Vertex{.p = {0.9, 0.1}}, Vertex{.p = {0.5, 0.9}}}});
    loadLayers({colourLayer("text")->copyWith({.paint = TextPaint::make({.text = "Hello"})}), colourLayer("quad"),
                colourLayer("poly", "out-1", polygon(20))->copyWith({.mask = mask})});
    select("text");
    open();
    for (const char* id : {"text", "quad", "poly"}) {
        SCOPED_TRACE(id);
        select(id);
        left = 0;
        steps.clear();
        // Taken anew for each layer, because the controls in the column depend on what is
        // selected.
        const std::vector<QWidget*> chain = panel->tabOrder()->chain();
        QWidget* name = page()->nameField()->field();
        ASSERT_FALSE(chain.empty());
        EXPECT_EQ(chain.front(), name);

        name->setFocus();
        drainEvents();
        std::vector<QWidget*> visited{QApplication::focusWidget()};
        // The size limit ends the walk if Tab goes round in circles and never leaves; the
        // comparison with the chain then fails instead of the test hanging.
        while (left == 0 && visited.size() <= chain.size()) {
            press(Qt::Key_Tab);
            // After the last Tab the focus is on the canvas, which is no part of the column and is
            // left out.
            if (left == 0) visited.push_back(QApplication::focusWidget());
            QWidget* focus = QApplication::focusWidget();
            // The focus shows where it is: a field's frame, or the ring around any other control.
            if (left == 0 && qobject_cast<QAbstractButton*>(focus)) {
                ASSERT_EQ(panel->tabOrder()->ringed(), focus);
            }
        }
        EXPECT_EQ(visited, chain);
        EXPECT_EQ(left, 1) << "past the last control, back to the canvas";
        EXPECT_EQ(QApplication::focusWidget(), canvas);
        EXPECT_EQ(panel->tabOrder()->ringed(), nullptr);
        // Tab also walks the vertices on the canvas, so a recorded step would mean that the
        // shortcut took the key from the column.
        EXPECT_TRUE(steps.empty()) << "no vertex walked from the column";

        for (QWidget* control : operable())
            EXPECT_NE(std::find(visited.begin(), visited.end(), control), visited.end())
                << control->metaObject()->className() << " " << control->accessibleName().toStdString() << " at "
                << placed(control).top() << " never reached";
        for (std::size_t i = 1; i < visited.size(); ++i) {
            const QRect a = placed(visited[i - 1]);
            const QRect b = placed(visited[i]);
            // Two controls share a row when neither centre lies beyond the other's edge. With a at
            // 100 to 123, b at 104 to 119 has its centre at 111 and must lie further right; b at
            // 130 to 153 has its centre at 141, past 123, and must start below a's centre.
            const bool sameRow = b.center().y() <= a.bottom() && a.center().y() >= b.top();
            EXPECT_TRUE(sameRow ? b.left() > a.left() : b.top() > a.center().y())
                << "step " << i << ": " << visited[i]->metaObject()->className() << " "
                << visited[i]->accessibleName().toStdString() << " out of reading order";
        }

        // On the canvas Tab walks the vertices again; Shift+Tab from the first control leaves too.
        press(Qt::Key_Tab);
        // One forward step: the shortcut works again as soon as the focus is outside the column.
        EXPECT_EQ(steps, std::vector<int>{1});
        name->setFocus();
        drainEvents();
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        // The second exit of this round, after the one at the column's end.
        EXPECT_EQ(left, 2);
        EXPECT_EQ(QApplication::focusWidget(), canvas);
    }
    // What the text layer's column must offer, the controls once out of reach among them.
    select("text");
    const std::vector<QWidget*> chain = panel->tabOrder()->chain();
    TextEditor* text = page()->textEditor();
    std::vector<QWidget*> wanted{page()->opacityRow()->field(), text->textField(), text->fontBox(),
                                 text->sizeRow()->field(), text->curvatureRow()->field(), text->boldButton(),
                                 text->italicButton(), text->colourButton(), page()->content()->xRow()->field(),
                                 page()->content()->rotationRow()->field(), page()->content()->lumaKey()->toggle(),
                                 page()->vertices()->vertices()[3].y->field(), page()->vertices()->vertices()[3].yKey};
    // Has to come before the order checks: at() gives the chain's length for a missing control,
    // which would pass as a late position.
    for (QWidget* control : wanted) EXPECT_NE(std::find(chain.begin(), chain.end(), control), chain.end());
    const auto at = [&](QWidget* control) { return std::find(chain.begin(), chain.end(), control) - chain.begin(); };
    EXPECT_LT(at(text->fontBox()), at(text->sizeRow()->field()));
    EXPECT_LT(at(text->curvatureRow()->field()), at(text->boldButton()));
    EXPECT_LT(at(text->colourButton()), at(page()->content()->xRow()->field()));
}

TEST_F(PropertiesColumn, AFocusedControlKeepsTheKeysItActsOn) {
    loadLayers({colourLayer("text")->copyWith({.paint = TextPaint::make({.text = "Hello"})})});
    select("text");
    open();
    // Space on a switch reached with Tab switches it and plays nothing.
    ToggleSwitch* luma = page()->content()->lumaKey()->toggle();
    QWidget* before = page()->content()->fillButton();
    before->setFocus(Qt::TabFocusReason);
    drainEvents();
    while (QApplication::focusWidget() != luma && QApplication::focusWidget() != canvas) press(Qt::Key_Tab);
    // The loop above also stops at the canvas, so a switch that Tab does not reach fails here
    // instead of looping on.
    ASSERT_EQ(QApplication::focusWidget(), luma);
    if (const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOTS"); !folder.isEmpty())
        panel->grab().save(folder + "/properties-focus-ring.png");
    // Space is the key that must not reach the page's play action, which plays would count.
    press(Qt::Key_Space);
    EXPECT_TRUE(layer("text")->lumaKey);
    EXPECT_EQ(plays, 0);

    // Up and Down choose in the font box, Space opens nothing of the page.
    QComboBox* font = page()->textEditor()->fontBox();
    font->setFocus(Qt::TabFocusReason);
    drainEvents();
    press(Qt::Key_Down);
    // The text was made without naming a font, and one step down stores the first family of the
    // list.
    EXPECT_EQ(std::dynamic_pointer_cast<const TextPaint>(layer("text")->paint)->fontFamily, TextEditor::fontFamilies().front());
    EXPECT_TRUE(steps.empty());

    // A click on a switch or a diamond leaves the keyboard where it was.
    canvas->setFocus();
    drainEvents();
    // The switch was turned on with Space above, so this click turns it off again.
    click(luma);
    click(page()->content()->xRow()->findChild<QAbstractButton*>());
    EXPECT_FALSE(layer("text")->lumaKey);
    EXPECT_TRUE(layer("text")->isPropAnimated(AnimProp::contentX()));
    // The canvas keeps the focus although both clicks took effect, so shortcuts go on working
    // after using the mouse in the column.
    EXPECT_EQ(QApplication::focusWidget(), canvas)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
}
