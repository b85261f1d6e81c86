// The mouse wheel over the properties column scrolls it; a control takes the wheel only while it
// (or its slider's number field) has the focus, so that scrolling never edits the layer.
#include "PanelsTestSupport.h"
#include "PickerTestSupport.h"

#include "widgets/HsvSlider.h"
#include "widgets/RangeSlider.h"
#include "widgets/ScrollingArea.h"
#include "widgets/ValueSlider.h"
#include "editor/panels/LayerProperties.h"
#include "editor/panels/PropertiesPanel.h"
#include "model/TextPaint.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

using namespace brivon;
using namespace brivon::testing;

namespace {

// One notch of a mouse wheel over the middle of the widget, as the system delivers it: passed on
// to the parents while nobody takes it.
void wheelOver(QWidget* widget, int notches) {
    // The centre is in the widget's own coordinates; the event also needs the same point on the
    // screen.
    const QPointF at = QRectF(widget->rect()).center();
    // Qt counts 120 units of angle for one notch, and a negative value scrolls down: -1 notch
    // sends -120 and raises the scroll bar's value. The pixel delta stays empty, as with a plain
    // mouse wheel.
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Straight to notify, as QTest does: sendEvent would make the event non-spontaneous again.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(widget, &event);
    drainEvents();
}

class PropertiesWheel : public MediaFixture {
protected:
    void SetUp() override {
        // All four effects, the text paint and the modulation are there to fill the column with
        // many kinds of control.
        const LayerEffects effects{.stroke = StrokeEffect{}, .shadow = ShadowEffect{}, .glow = GlowEffect{}, .bevel = BevelEffect{}};
        loadLayers({colourLayer("txt-1")->copyWith(
            {.paint = TextPaint::make({.text = "Hi"}),
             .effects = effects,
             .modulations = std::vector{Modulation{.id = "txt-1.mod1", .prop = AnimProp::opacity()}}})});
        container.notifier(selectionProvider).select(QStringLiteral("txt-1"));
        panel = new PropertiesPanel(container, &host);
        // The height is kept small so that the column overflows; without a scroll range the wheel
        // would have nothing to move.
        panel->resize(320, 500);
        host.resize(320, 500);
        showHost();
        // A widget has the keyboard focus only while its window is active, and the tests below
        // depend on hasFocus().
        host.activateWindow();
        drainEvents();
    }

    // Every control of the column that could take a wheel, as shown.
    std::vector<QWidget*> controls() {
        std::vector<QWidget*> found;
        for (QWidget* widget : panel->layerPage()->body()->findChildren<QWidget*>()) {
            // A scroll bar is a QAbstractSlider as well, but it is meant to take the wheel, so it
            // is left out.
            const bool control = (qobject_cast<QAbstractSlider*>(widget) && !qobject_cast<QScrollBar*>(widget)) ||
                                 qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
                                 qobject_cast<RangeSlider*>(widget);
            // isVisibleTo() is about being hidden, not about being scrolled out of view: controls
            // further down the column are kept, those in a hidden section are dropped.
            if (control && widget->isVisibleTo(&host)) found.push_back(widget);
        }
        return found;
    }

    PropertiesPanel* panel = nullptr;
};

TEST_F(PropertiesWheel, TheWheelOverEveryControlScrollsTheColumnAndEditsNothing) {
    QScrollArea* area = panel->layerPage()->scrollArea();
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the column must be taller than the panel";
    const std::vector<QWidget*> all = controls();
    // Guards against a loop that passes because it found next to nothing to check.
    ASSERT_GE(all.size(), 10u);
    std::size_t combos = 0;
    for (QWidget* control : all) {
        combos += qobject_cast<QComboBox*>(control) != nullptr;
        // This scrolls by itself, so the scene, history and scroll position to compare with are
        // read only afterwards.
        area->ensureWidgetVisible(control);
        drainEvents();
        const ScenePtr before = scene();
        const History history = this->history();
        const int scrolled = bar->value();
        // At the very bottom a notch down could not move the bar and the check below would fail,
        // so the wheel turns up there instead.
        const int notches = scrolled < bar->maximum() ? -1 : 1;
        wheelOver(control, notches);
        const std::string what = control->metaObject()->className() + (" " + control->accessibleName().toStdString());
        EXPECT_NE(bar->value(), scrolled) << what;
        EXPECT_EQ(scene(), before) << what;
        EXPECT_EQ(this->history(), history) << what;
        // A control with Qt::WheelFocus would gain the focus from the notch itself, and the next
        // notch would then edit the layer.
        EXPECT_FALSE(control->hasFocus()) << what;
    }
    EXPECT_GE(combos, 3u) << "the text's font and the modulation's menus";
}

TEST_F(PropertiesWheel, ASliderTakesTheWheelWhileItsNumberFieldHasTheFocus) {
    ValueSlider* opacity = panel->layerPage()->opacityRow();
    QScrollBar* bar = panel->layerPage()->scrollArea()->verticalScrollBar();
    // The focus goes to the number field while the wheel turns over the slider, so the two have to
    // act as one control.
    opacity->field()->setFocus();
    drainEvents();
    ASSERT_TRUE(opacity->field()->hasFocus());
    const int scrolled = bar->value();
    wheelOver(opacity->slider(), -1);
    EXPECT_LT(layer("txt-1")->opacity, 1.0);
    // An unmoved bar shows that the slider kept the event and did not pass it on to the column.
    EXPECT_EQ(bar->value(), scrolled);
}

TEST_F(PropertiesWheel, TheColourSheetsSlidersScrollTheirPanelToo) {
    // Content 900 px high in an area of 300 leaves room to scroll, and the slider at 40 px is in
    // view from the start.
    auto* content = new QWidget;
    content->setFixedHeight(900);
    std::vector<double> moved;
    // Each value the slider reports is recorded, so an empty list at the end proves that the wheel
    // did not move it.
    auto* hue = new HsvSlider(QStringLiteral("Hue"), [&](double x) { moved.push_back(x); }, content);
    hue->move(0, 40);
    hue->resize(280, 32);
    QScrollArea* area = makeScrollingArea(content, Qt::Vertical, &host);
    area->setGeometry(0, 0, 300, 300);
    // The host is already on screen, and a child added to a visible parent stays hidden until it
    // is shown.
    area->show();
    drainEvents();
    wheelOver(hue->slider(), -1);
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(moved.empty());
}

}  // namespace
