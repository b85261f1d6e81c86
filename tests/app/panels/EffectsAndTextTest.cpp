/*
 * Drives the effects editor and the text editor against a live scene and checks what reaches the
 * layer and the undo history. Both fixtures load one layer and build an editor whose callbacks
 * write through the controller. A subscription to the scene then shows the result back in the
 * editor, so an edit travels from control to controller to scene and back to the control. The
 * tests move the clock by hand between edits, which gives drags and typing a fixed pace.
 */
#include "PanelsTestSupport.h"

#include "widgets/KeyframeButton.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/ValueSlider.h"
#include "editor/panels/EffectTile.h"
#include "editor/panels/EffectsEditor.h"
#include "editor/panels/TextEditor.h"
#include "model/TextPaint.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QToolButton>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

// The effects section wired as the properties panel wires it.
class Effects : public PanelFixture {
protected:
    void SetUp() override {
        loadLayers({colourLayer("cor-1")});
        editor = new EffectsEditor(
            [this](const QString& id, const LayerEffects& effects, bool drag) {
                // Only a drag passes a merge key, here "fx:cor-1". A toggle passes none and so
                // stays an undo step of its own.
                controller().setEffects(id, effects, drag ? std::optional<QString>("fx:" + id) : std::nullopt);
            },
            [this](const QString& id, const AnimProp& prop, double value) { controller().setValue(id, prop, value); },
            [this](const AnimProp& prop) { return new KeyframeButton(container, layer("cor-1"), prop); }, &host);
        // The callback uses the editor, so the editor has to be built before this line.
        follow = container.listen(sceneProvider, [this](const ScenePtr&) { show(); }, true);
        showHost();
    }
    void show() {
        const QuadMappingPtr shown = layer("cor-1");
        const Duration t = container.read(playbackProvider).time;
        // Values are read at the playback time, so an animated property shows its value there. The
        // lambda borrows the locals of this method and may only be called while show runs.
        editor->show(shown->id, shown->effects, [&](const AnimProp& prop) { return shown->valueAt(prop, t); });
    }

    EffectsEditor* editor = nullptr;
    // As a member of the derived fixture it is destroyed before the base class's members, so no
    // scene change can call into a fixture that is half gone.
    state::Subscription follow;
};

class Text : public PanelFixture {
protected:
    void SetUp() override {
        loadLayers({colourLayer("txt-1")->copyWith({.paint = TextPaint::make({.text = "Hi"})})});
        editor = new TextEditor(container, [this](const QString& id, std::shared_ptr<const TextPaint> paint) {
            // Every text edit carries the same key, "text:txt-1", whichever control it comes from.
            // That is what lets a run of keystrokes become one undo step.
            controller().setPaint(id, std::move(paint), "text:" + id);
        }, &host);
        follow = container.listen(sceneProvider, [this](const ScenePtr& s) {
            // The layer must stay in the scene while this subscription lives, because the lookup
            // is dereferenced. The cast gives null for a paint of another kind.
            editor->setPaint(QStringLiteral("txt-1"), std::dynamic_pointer_cast<const TextPaint>(s->mappingById("txt-1")->paint));
        }, true);
        showHost();
        // The tests type into fields and check focus, which needs an active window.
        host.activateWindow();
    }
    // Looks the layer up anew on each call. Don't keep the reference over an edit, which puts a
    // new paint in the scene.
    const TextPaint& paint() { return *layer("txt-1")->paint->as<TextPaint>(); }

    TextEditor* editor = nullptr;
    state::Subscription follow;
};

}  // namespace

TEST_F(Effects, SwitchingAnEffectOnStartsFromItsDefaultsAndAShadowDragIsOneStep) {
    const ScenePtr start = scene();
    editor->shadowTile()->toggle()->click();
    ASSERT_TRUE(layer("cor-1")->effects.shadow.has_value());
    const ShadowEffect made = *layer("cor-1")->effects.shadow;
    EXPECT_EQ(made.offset, QPointF(8, 8));
    EXPECT_DOUBLE_EQ(made.blur, 12);
    EXPECT_EQ(made.argb, 0xCC000000u);
    EXPECT_TRUE(editor->shadowX()->isVisible());
    const ScenePtr switchedOn = scene();

    // A drag across the X slider, an edit every 40 ms.
    QSlider* x = editor->shadowX()->slider();
    // The step is a whole-number division, so the maximum must be at least 20, and a multiple of
    // 20 for the loop to end exactly on it. A maximum of 1000 would give steps of 50 and 21
    // positions, the last being the one that stands for 100.
    for (int position = 0; position <= x->maximum(); position += x->maximum() / 20) {
        x->setValue(position);
        clock->advance(40ms);
    }
    EXPECT_DOUBLE_EQ(layer("cor-1")->effects.shadow->offset.x(), 100);
    // Dragging X must carry the other half of the offset along unchanged.
    EXPECT_DOUBLE_EQ(layer("cor-1")->effects.shadow->offset.y(), 8);
    const ScenePtr dragged = scene();

    clock->advance(1s);
    editor->shadowTile()->toggle()->click();
    EXPECT_FALSE(layer("cor-1")->effects.shadow.has_value());
    EXPECT_FALSE(editor->shadowX()->isVisible());
    const ScenePtr switchedOff = scene();
    editor->shadowTile()->toggle()->click();
    EXPECT_EQ(layer("cor-1")->effects.shadow->offset, QPointF(8, 8)) << "the defaults again";
    // The whole drag adds a single entry, so three toggles and about twenty slider edits come to
    // five scenes including the start.
    expectHistory({start, switchedOn, dragged, switchedOff, scene()});
}

TEST_F(Effects, BevelHasNoColourAndTypedWidthsGoOnUnclamped) {
    editor->bevelTile()->toggle()->click();
    EXPECT_EQ(editor->bevelTile()->colourButton(), nullptr);
    EXPECT_EQ(layer("cor-1")->effects.bevel->highlight, 0xB3FFFFFFu);
    editor->strokeTile()->toggle()->click();
    EXPECT_TRUE(editor->strokeTile()->colourButton()->isVisible());

    host.activateWindow();
    QLineEdit* width = editor->strokeWidth()->field();
    width->setFocus();
    // With the old width selected, the typed 0 replaces it instead of being added to its digits.
    width->selectAll();
    QTest::keyClicks(width, "0");
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(layer("cor-1")->effects.stroke->width, 0) << "below the slider's minimum of 1";
}

// The stroke is switched on before recording starts, so the width is the only edit made while
// recording. The slider's right end stands for 60, and the key is read back at time zero.
TEST_F(Effects, StrokeWidthWhileRecordingWritesKeyframes) {
    editor->strokeTile()->toggle()->click();
    setRecording(true);
    editor->strokeWidth()->slider()->setValue(editor->strokeWidth()->slider()->maximum());
    EXPECT_TRUE(layer("cor-1")->isPropAnimated(AnimProp::strokeWidth()));
    EXPECT_DOUBLE_EQ(layer("cor-1")->valueAt(AnimProp::strokeWidth(), 0us), 60);
}

TEST_F(Text, SizeAndCurvatureAreClampedToWhatThePaintHolds) {
    struct Case {
        const char* what;
        // Picks both the row that is typed into and the paint value that is checked: size when
        // true, arc when false.
        bool size;
        QString typed;
        double stored;
    };
    // Size is typed in hundredths of what the paint stores: 100 becomes 1.0, while 500 would be
    // 5.0 and is held at 2.0, and 0 is raised to 0.01. Curvature is stored as typed, within -350
    // to 350.
    const Case cases[] = {
        {"size past the slider", true, "100", 1.0},
        {"size past the paint's largest", true, "500", 2.0},
        {"size zero", true, "0", 0.01},
        {"curvature past the paint's largest", false, "400", 350},
        {"curvature past the paint's smallest", false, "-999", -350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ValueSlider* row = c.size ? editor->sizeRow() : editor->curvatureRow();
        row->field()->setFocus();
        row->field()->selectAll();
        QTest::keyClicks(row->field(), c.typed);
        QTest::keyClick(row->field(), Qt::Key_Return);
        EXPECT_DOUBLE_EQ(c.size ? paint().size : paint().arc, c.stored);
        // Sets the cases apart in time, since all of these edits share one merge key.
        clock->advance(1s);
    }
    // The slider counts positions from its left end, not curvature, so the -350 left by the last
    // case reads as 0.
    EXPECT_EQ(editor->curvatureRow()->slider()->value(), 0) << "-350 shows at the left end";
}

TEST_F(Text, TypingIsOneUndoStepAndUndoReachesTheFocusedField) {
    const ScenePtr start = scene();
    editor->textField()->setFocus();
    editor->textField()->moveCursor(QTextCursor::End);
    for (const QChar key : QStringLiteral(" there")) {
        // One key at a time, so each character is an edit of its own: six edits over 600 ms that
        // must still merge into one step.
        QTest::keyClicks(editor->textField(), QString(key));
        clock->advance(100ms);
    }
    EXPECT_EQ(paint().text, "Hi there");
    expectHistory({start, scene()});

    controller().undo();
    // The field still has focus here, so the checks below show that undo and redo replace the text
    // even in a field the user is typing in.
    ASSERT_TRUE(editor->textField()->hasFocus());
    EXPECT_EQ(editor->textField()->toPlainText(), "Hi");
    controller().redo();
    EXPECT_EQ(editor->textField()->toPlainText(), "Hi there");
}

TEST_F(Text, FontsBoldAlignmentAndTheDefaultFont) {
    QComboBox* fonts = editor->fontBox();
    ASSERT_EQ(fonts->count(), 9);
    EXPECT_EQ(fonts->itemText(0), "Default");
    const int lobster = fonts->findText("Lobster");
    EXPECT_EQ(fonts->itemData(lobster, Qt::FontRole).value<QFont>().family(), "Lobster");
    // Emitting the signal does not move the combo box's own index, so this tests only the path
    // from the choice to the paint.
    emit fonts->activated(lobster);
    EXPECT_EQ(paint().fontFamily, "Lobster");
    emit fonts->activated(0);
    EXPECT_EQ(paint().fontFamily, std::nullopt) << "cleared, not an empty name";
    EXPECT_EQ(fonts->currentIndex(), 0);

    click(editor->boldButton());
    EXPECT_TRUE(paint().bold);
    EXPECT_TRUE(editor->boldButton()->isChecked());
    click(editor->alignButton(TextAlignment::right));
    EXPECT_EQ(paint().align, TextAlignment::right);

    // A locked layer refuses the edit and the controls stay as the paint is.
    controller().setLocked("txt-1", true);
    // The refused edit brings no new paint to show, so the button must not be left checked by the
    // click itself.
    click(editor->italicButton());
    EXPECT_FALSE(paint().italic);
    EXPECT_FALSE(editor->italicButton()->isChecked());
}
