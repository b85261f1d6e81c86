/*
 * Tests the small controls that the panels are built from, each on its own: the value slider, the
 * keyframe diamond, the colour sheet and the audio input button. Sliders report through a callback
 * that the tests record, while `setValue` stands for the caller showing back what it stored. The
 * diamond works on a real scene and is handed the new layer after each change. The colour sheet
 * blocks until it closes, so its checks run in a popup handler armed beforehand. Tests that type
 * into a field activate the host window first, because submitting depends on keyboard focus.
 */
#include "PanelsTestSupport.h"

#include "audio/AudioInputController.h"
#include "widgets/AudioInputButton.h"
#include "widgets/AudioMeter.h"
#include "widgets/ColorPickerSheet.h"
#include "widgets/HsvSlider.h"
#include "widgets/KeyframeButton.h"
#include "widgets/MessagePlace.h"
#include "widgets/PressAndHold.h"
#include "widgets/SwatchGrid.h"
#include "widgets/ValueSlider.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Adds nothing to the panel fixture; it gives these tests their own suite name.
class Controls : public PanelFixture {};

}  // namespace

TEST_F(Controls, ValueSliderPassesTypedNumbersOnAsTypedAndRestoresTheRest) {
    // `reported` is empty where the callback must not run at all. `shown` is the field's text
    // after submitting; refused input goes back to the starting value, 20.
    struct Case {
        const char* what;
        int decimals;
        QString typed;
        std::optional<double> reported;
        QString shown;
    };
    // The range 0 to 100 does not limit typed numbers: 150 and -7 go through as they are. The last
    // row overflows a double, whose largest value is about 1.8e308.
    const Case cases[] = {
        {"a comma is the decimal point", 1, "1,5", 1.5, "1.5"},
        {"spaces around are ignored", 0, "  42 ", 42, "42"},
        {"beyond the slider's range is kept", 0, "150", 150, "150"},
        {"a sign is allowed", 0, "-7", -7, "-7"},
        {"letters restore the field", 0, "abc", std::nullopt, "20"},
        {"a number with letters after it is refused", 0, "12px", std::nullopt, "20"},
        {"infinity is refused", 0, "inf", std::nullopt, "20"},
        {"not a number is refused", 0, "nan", std::nullopt, "20"},
        {"too large to be finite is refused", 0, "1e400", std::nullopt, "20"},
    };
    showHost();
    host.activateWindow();
    for (const Case& c : cases) {
        // Names the row of the table in a failure message.
        SCOPED_TRACE(c.what);
        std::vector<double> reports;
        // Lives on the stack although it has a parent: it is destroyed at the end of each round
        // and leaves the host's children by itself.
        ValueSlider slider({.label = "Opacity", .min = 0, .max = 100, .unit = "%", .decimals = c.decimals}, 20,
                           [&](double x) { reports.push_back(x); }, nullptr, &host);
        slider.show();
        typeInto(slider.field(), c.typed);
        if (c.reported) {
            // Exactly one report: submitting must not notify twice.
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_DOUBLE_EQ(reports.front(), *c.reported);
        } else {
            EXPECT_TRUE(reports.empty());
        }
        EXPECT_EQ(slider.field()->text(), c.shown);
    }
}

TEST_F(Controls, ValueSliderShowsOutsideValuesWithoutChangingThemAndSparesAFocusedField) {
    showHost();
    host.activateWindow();
    double echoed = 0;
    ValueSlider slider({.label = "Opacity", .min = 0, .max = 100, .unit = "%"}, 50, [&](double x) { echoed = x; }, nullptr, &host);
    slider.show();

    // The caller shows back what it stored; a value beyond the range puts the thumb at the end.
    slider.setValue(150);
    // Only the thumb is limited to the range; the value and the field keep 150.
    EXPECT_EQ(slider.slider()->value(), slider.slider()->maximum());
    EXPECT_DOUBLE_EQ(slider.value(), 150);
    EXPECT_EQ(slider.field()->text(), "150");

    // While the field has the focus, outside changes leave its text alone, typed into or not, and
    // the thumb follows them; once the focus goes, the field shows the value.
    slider.field()->setFocus();
    ASSERT_TRUE(slider.field()->hasFocus());
    slider.setValue(40);
    EXPECT_EQ(slider.field()->text(), "150") << "focused, nothing typed";
    // 40 in a range of 0 to 100 is four tenths of the way. Multiplying before dividing keeps the
    // integer arithmetic from losing the fraction.
    EXPECT_EQ(slider.slider()->value(), slider.slider()->maximum() * 4 / 10);
    click(&host, QPoint(5, 5));
    EXPECT_EQ(slider.field()->text(), "40") << "the focus gone, nothing typed";
    slider.field()->setFocus();
    // The thumb moved by the user (the wheel over it while the field has the focus) shows there.
    slider.slider()->setValue(slider.slider()->maximum() / 2);
    EXPECT_EQ(slider.field()->text(), "50") << "the thumb moved, nothing typed";
    // Selecting everything makes the 3 replace the 50 instead of being added to it.
    slider.field()->selectAll();
    QTest::keyClicks(slider.field(), "3");
    // An outside change while typing is unfinished: the thumb goes to 60, but the 3 stays in the
    // field and is what gets submitted below.
    slider.setValue(60);
    EXPECT_EQ(slider.field()->text(), "3");
    EXPECT_EQ(slider.slider()->value(), slider.slider()->maximum() * 6 / 10);
    // A press elsewhere takes the focus away, which submits what was typed.
    click(&host, QPoint(5, 5));
    EXPECT_FALSE(slider.field()->hasFocus());
    EXPECT_DOUBLE_EQ(echoed, 3);
    // Without the focus the field follows outside values again.
    slider.setValue(70);
    EXPECT_EQ(slider.field()->text(), "70");

    // Moving the thumb reports the value it lands on.
    slider.slider()->setValue(slider.slider()->maximum() / 4);
    EXPECT_DOUBLE_EQ(echoed, 25);
}

TEST_F(Controls, ValueSliderStepsGiveRoundedStops) {
    ValueSlider stepped({.label = "Width", .min = 320, .max = 4096, .step = 8}, 1920, [](double) {});
    // (4096 - 320) / 8 = 472 steps, and the slider counts in steps, not in pixels.
    EXPECT_EQ(stepped.divisions(), 472);
    EXPECT_EQ(stepped.slider()->maximum(), 472);
    double reported = 0;
    ValueSlider snapped({.label = "Width", .min = 320, .max = 4096, .step = 8}, 1920, [&](double x) { reported = x; });
    // The first stop above the minimum is 320 + 1 * 8 = 328.
    snapped.slider()->setValue(1);
    EXPECT_DOUBLE_EQ(reported, 328);
    // Without a step there are no divisions, and the slider is not limited to stops.
    EXPECT_EQ(ValueSlider({.label = "Free", .min = 0, .max = 1}, 0, [](double) {}).divisions(), 0);
}

namespace {

// The width a line edit's text is painted in: inside its frame and padding, its text margins (the
// unit) and its own two pixels a side, with the cursor's pixel.
int textRoom(const QLineEdit& field) {
    // Asks the style for the same rectangle a line edit draws into, so the result follows the
    // platform's look. With contents 80 pixels wide and a right margin of 20 for the unit, 80 - 20
    // - 4 - 1 leaves 55 for the text.
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.rect = field.rect();
    // `initFrom` fills in only what holds for any widget, so the frame width has to be set by
    // hand.
    option.lineWidth = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field);
    option.state |= QStyle::State_Sunken;
    const QRect contents = field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field);
    return contents.width() - field.textMargins().left() - field.textMargins().right() - 4 - 1;
}

}  // namespace

TEST_F(Controls, ValueSliderFieldsFitTheWidestNumberTheyCanHold) {
    struct Case {
        ValueSlider::Config config;
        double shown;
    };
    // The cases go for the longest texts: `largestTyped` allows five digits where the maximum has
    // four, and a negative minimum adds a sign.
    const Case cases[] = {
        {{.label = "Width", .min = 320, .max = 4096, .unit = "px", .step = 8, .largestTyped = 16384}, 16384},
        {{.label = "X", .min = -8192, .max = 24576, .unit = "px", .inlineLayout = true}, 10399},
        {{.label = "X", .min = -8192, .max = 24576, .unit = "px", .inlineLayout = true}, -8192},
        {{.label = "Opacity", .min = 0, .max = 100, .unit = "%"}, 100},
        {{.label = "Zoom", .min = 10, .max = 1000, .unit = "%"}, 1000},
    };
    for (const Case& c : cases) {
        // Deleted at the end of each round so that sliders do not pile up on the host. The checks
        // in between are expectations, which do not return early and so cannot skip the delete.
        auto* slider = new ValueSlider(c.config, c.shown, [](double) {}, nullptr, &host);
        slider->resize(300, slider->sizeHint().height());
        slider->show();
        // The layout has to run before the field's width means anything.
        drainEvents();
        const QLineEdit& field = *slider->field();
        EXPECT_EQ(field.text(), ValueSlider::format(c.shown, 0));
        EXPECT_LE(field.fontMetrics().horizontalAdvance(field.text()), textRoom(field)) << c.shown;
        delete slider;
    }
    // The usual numbers keep the usual width, so that columns of fields line up.
    ValueSlider percent({.label = "Opacity", .min = 0, .max = 100, .unit = "%"}, 50, [](double) {}, nullptr, &host);
    percent.show();
    drainEvents();
    EXPECT_EQ(percent.field()->width(), 76);

    // A range that grows (a larger output) widens the field with it.
    ValueSlider vertex({.label = "X", .min = -540, .max = 1620, .unit = "px", .inlineLayout = true}, 0, [](double) {}, nullptr, &host);
    vertex.show();
    drainEvents();
    // Taken before the range grows, as the width to compare with.
    const int usual = vertex.field()->width();
    // No events are drained afterwards: the field must be wider as soon as the range is set.
    vertex.setRange(-8192, 24576);
    EXPECT_GT(vertex.field()->width(), usual);
    vertex.setValue(24576);
    EXPECT_LE(vertex.field()->fontMetrics().horizontalAdvance(vertex.field()->text()), textRoom(*vertex.field()));
}

TEST_F(Controls, KeyframeDiamondGoesThroughItsWholeCycle) {
    loadLayers({colourLayer("cor-1")->copyWith({.opacity = 0.5})});
    auto* diamond = new KeyframeButton(container, layer("cor-1"), AnimProp::opacity(), &host);
    // The diamond shows the layer it was last given, so it is handed the new one after each scene
    // change. The subscription must be kept for the whole test, or the diamond would go on showing
    // an old layer.
    const state::Subscription follow =
        container.listen(sceneProvider, [&](const ScenePtr& s) { diamond->setLayer(s->mappingById("cor-1")); });
    showHost();
    // Paints the button afresh on each call and reads its middle pixel, which tells a filled
    // diamond from an outlined one.
    const auto centreColour = [&] { return diamond->grab().toImage().pixelColor(diamond->rect().center()); };
    const QColor amber = QColor::fromRgba(KeyframeButton::amber);

    EXPECT_FALSE(diamond->animated());
    EXPECT_EQ(diamond->toolTip(), "Animate: add keyframe at the playhead");
    EXPECT_NE(centreColour(), amber) << "outlined, not filled";

    click(diamond);
    EXPECT_TRUE(diamond->animated());
    EXPECT_TRUE(diamond->here());
    EXPECT_EQ(diamond->toolTip(), "Remove keyframe");
    EXPECT_EQ(centreColour(), amber) << "filled amber";
    ASSERT_EQ(layer("cor-1")->keyframes.size(), 1u);

    // Away from the keyframe the property is still animated, but there is no keyframe at the
    // playhead.
    playback().seek(std::chrono::seconds(2));
    EXPECT_TRUE(diamond->animated());
    EXPECT_FALSE(diamond->here());
    EXPECT_EQ(diamond->toolTip(), "Add keyframe here (long-press: remove animation)");
    EXPECT_NE(centreColour(), amber);

    // A long press drops the animation, keeping the value at the playhead; its release adds nothing.
    QTest::mousePress(diamond, Qt::LeftButton, Qt::NoModifier, diamond->rect().center());
    // The button stays down until the hold is recognised. Releasing earlier would be an ordinary
    // click and add a keyframe.
    ASSERT_TRUE(runUntil([&] { return diamond->findChild<PressAndHold*>()->held(); }));
    QTest::mouseRelease(diamond, Qt::LeftButton, Qt::NoModifier, diamond->rect().center());
    EXPECT_FALSE(diamond->animated());
    EXPECT_TRUE(layer("cor-1")->keyframes.empty());
    // The only keyframe held 0.5, so that is the value at the playhead and the one kept.
    EXPECT_DOUBLE_EQ(layer("cor-1")->opacity, 0.5);
    EXPECT_EQ(diamond->toolTip(), "Animate: add keyframe at the playhead");

    // A right click does the same; on a property without keyframes it does nothing.
    click(diamond);
    ASSERT_TRUE(diamond->animated());
    click(diamond, std::nullopt, Qt::RightButton);
    EXPECT_FALSE(diamond->animated());
    // Compared by pointer: a right click with nothing to remove must not even publish an equal
    // scene.
    const ScenePtr before = scene();
    click(diamond, std::nullopt, Qt::RightButton);
    EXPECT_EQ(scene(), before);
}

TEST_F(Controls, ColourSheetStartsFromItsDefaultAndRingsTheMatchingPreset) {
    showHost();
    // Set at the end of the handler's checks, which proves that the sheet opened and that they
    // ran.
    bool checked = false;
    onNextPopup([&](QWidget* open) {
        auto* sheet = qobject_cast<ColorPickerSheet*>(open);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->current(), 0xFF42C8F5u);
        EXPECT_EQ(sheet->hexText(), "#42C8F5");
        EXPECT_EQ(sheet->ringedPreset(), 1);
        checked = true;
        click(sheet->cancelButton());
    });
    // Blocks until the handler has pressed Cancel, which gives no colour.
    EXPECT_EQ(showColorPickerSheet(&host), std::nullopt);
    EXPECT_TRUE(checked);

    onNextPopup([&](QWidget* open) {
        auto* sheet = qobject_cast<ColorPickerSheet*>(open);
        // Preset 0 is white. It replaces the green the sheet was opened with, and white is what
        // the call returns.
        click(sheet->swatches(), sheet->swatches()->centreOf(0));
        EXPECT_EQ(sheet->ringedPreset(), 0);
        click(sheet->useButton());
    });
    EXPECT_EQ(showColorPickerSheet(&host, 0xFF00FF00), 0xFFFFFFFFu);
}

TEST_F(Controls, ColourSheetKeepsAlphaAndHue) {
    showHost();
    onNextPopup([&](QWidget* open) {
        auto* sheet = qobject_cast<ColorPickerSheet*>(open);
        EXPECT_EQ(sheet->hexText(), "#000000");
        EXPECT_EQ(sheet->ringedPreset(), std::nullopt);
        // The sliders run to 1000, so 500 is half brightness: 0.5 * 255 = 127.5, close to 0x80.
        // Starting from black there is no saturation, so the result is a grey.
        sheet->brightnessSlider()->slider()->setValue(500);
        // The sheet has no slider in use here for alpha; it must carry over from the colour it was
        // given.
        EXPECT_EQ(qAlpha(sheet->current()), 0xCC);
        click(sheet->useButton());
    });
    const std::optional<QRgb> shadow = showColorPickerSheet(&host, 0xCC000000);
    ASSERT_TRUE(shadow.has_value());
    EXPECT_EQ(qAlpha(*shadow), 0xCC);
    EXPECT_NEAR(qRed(*shadow), 0x80, 1);
    EXPECT_EQ(qRed(*shadow), qBlue(*shadow));

    onNextPopup([&](QWidget* open) {
        auto* sheet = qobject_cast<ColorPickerSheet*>(open);
        // Six digits even when the alpha byte has one.
        EXPECT_EQ(sheet->hexText(), "#123456");
        // Halfway round the colour circle is 180 degrees, cyan. With no saturation and full
        // brightness the colour is then white, which has no hue of its own.
        sheet->hueSlider()->slider()->setValue(500);
        sheet->saturationSlider()->slider()->setValue(0);
        sheet->brightnessSlider()->slider()->setValue(1000);
        // The mask drops the alpha byte, which stays 0x0A and is checked below.
        EXPECT_EQ(sheet->current() & 0xFFFFFF, 0xFFFFFFu);
        // Cyan comes back only if the sheet keeps the hue itself instead of working it out again
        // from the white.
        sheet->saturationSlider()->slider()->setValue(1000);
        EXPECT_EQ(sheet->hexText(), "#00FFFF") << "the hue set before the grey";
        EXPECT_EQ(qAlpha(sheet->current()), 0x0A);
        // Escape dismisses like Cancel.
        QTest::keyClick(sheet, Qt::Key_Escape);
    });
    EXPECT_EQ(showColorPickerSheet(&host, 0x0A123456), std::nullopt);
}

TEST_F(Controls, AudioInputButtonTellsThatNoInputIsAvailable) {
    QStringList messages;
    // Collects what would be shown to the user. The button finds this place through the host it
    // sits in.
    MessagePlace::install(host, [&](const QString& text) { messages << text; });
    auto* input = new AudioInputButton(container, true, &host);
    showHost();
    EXPECT_EQ(input->button()->toolTip(), "Turn audio input on (microphone or line in)");

    click(input->button());
    // The status is already set when the click returns; only the message comes later.
    EXPECT_EQ(container.read(audioInputProvider).status, AudioInputStatus::unavailable);
    // The message follows the host's answer, through the event loop.
    EXPECT_TRUE(runUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages, QStringList{"No audio input available on this device."});
    // After the failure the button still offers to turn the input on.
    EXPECT_EQ(input->button()->toolTip(), "Turn audio input on (microphone or line in)");
    EXPECT_FALSE(input->meter()->isVisible());

    // A view without a place for messages shows none and goes on.
    QWidget bare;
    // This widget is outside the host, so it needs its own translations for the button's texts.
    LocalizationScope::install(bare, lookupAppLocalizations("en"));
    auto* lone = new AudioInputButton(container, false, &bare);
    click(lone->button());
    // Still the one message from before: the second button has not reported to the host's place.
    EXPECT_EQ(messages.size(), 1);
}
