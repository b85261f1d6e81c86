// What is typed is what is kept, on the whole editor page under Xvfb: a number typed while the
// show plays, a number dropped into a layer's field or typed for a vertex while the row moves on,
// typing in the properties sheet while the window crosses its layouts, Ctrl+Y in a field, a
// pasted or dropped text with line breaks in a one-line field, and the Text prompt across
// relayouts.
#include "EditorScreenSupport.h"

#include "editor/canvas/MappingCanvas.h"
#include "editor/canvas/TextToolPrompt.h"
#include "editor/panels/LayerNameField.h"
#include "editor/panels/LayerProperties.h"
#include "editor/panels/LayerListView.h"
#include "editor/panels/LayerRowDelegate.h"
#include "editor/panels/LayerRows.h"
#include "editor/panels/LayersPanel.h"
#include "editor/panels/OutputTabs.h"
#include "editor/panels/TextEditor.h"
#include "editor/panels/VerticesSection.h"
#include "editor/screen/CanvasArea.h"
#include "editor/screen/CanvasBody.h"
#include "editor/screen/EditorScreen.h"
#include "editor/screen/SidePanel.h"
#include "editor/screen/WideLayout.h"
#include "model/TextPaint.h"
#include "show/CanvasToolNotifier.h"
#include "show/CanvasToolProviders.h"
#include "widgets/TextPrompt.h"
#include "widgets/ValueSlider.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

#include <algorithm>
#include <functional>

namespace brivon::testing {
namespace {

using namespace std::chrono_literals;

// Drives the real widgets: a test opens the page with openPage(), then types, presses or drops
// through the helpers and checks both the field and the stored layer. editor(), column() and
// canvas() look their widget up anew at each call, because a relayout can replace the layout and
// the widgets in it.
class TypedKept : public EditorScreenFixture {
protected:
    // The editor page over `layers` at `size`, `selected` selected, in the active window.
    void openPage(std::vector<QuadMappingPtr> layers, const QString& selected, QSize size = QSize(1280, 800)) {
        opened();
        // Layers and selection are in place before the EditorScreen is pushed, so the page is
        // built over them rather than changed to them afterwards.
        loadLayers(std::move(layers));
        container.notifier(selectionProvider).select(selected);
        host.resize(size);
        showHost();
        host.activateWindow();
        // Qt gives keyboard focus only within an active window, so nothing can be typed before
        // this holds. A failed ASSERT leaves only this method, which is why callers wrap
        // openPage() in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host, int(hangBound.count())));
        navigator().push(new EditorScreen(container));
        drainEvents();
    }
    // Null when the top page is not an editor. column() and canvas() use the result unchecked, so
    // they need the editor on top.
    EditorScreen* editor() { return qobject_cast<EditorScreen*>(navigator().top()); }
    // Needs the wide layout to be up. At a narrow width the tests take the LayerProperties from
    // the sheet instead.
    LayerProperties* column() { return editor()->wideLayout()->propertiesColumn()->findChild<LayerProperties*>(); }
    MappingCanvas* canvas() { return editor()->canvasArea()->body()->canvas(); }
    // Where the keyboard's keys go: the focused widget, else the window.
    QWidget* keyTarget() { return QApplication::focusWidget() ? QApplication::focusWidget() : &host; }
    // A key pressed on the window, as the system delivers it (shortcuts included).
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // A dialog that has the keyboard is a window of its own, so the focused window comes first
        // and the host's is the fallback.
        QTest::keyClick(QApplication::focusWindow() ? QApplication::focusWindow() : host.windowHandle(), key, modifiers);
        drainEvents();
    }
    // Clicks the field and selects all of it, as a user starts to type over a number.
    static bool clickInto(QWidget* field) {
        // Activation and focus arrive asynchronously, so the click is repeated until the field has
        // the keyboard. Once it has, no further click is made.
        const bool focused = runUntil([&] {
            if (QApplication::focusWidget() != field) {
                field->window()->activateWindow();
                click(field);
            }
            return QApplication::focusWidget() == field;
        });
        // Sent even when the focus never came; the returned flag tells the caller whether the
        // field is ready to be typed into.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        return focused;
    }
    // Text dragged from another application and dropped onto `field` where its cursor stands.
    static void dropText(QWidget* field, const QString& text) {
        // The three events hold only a pointer to this data, so it has to outlive all of them.
        QMimeData data;
        data.setText(text);
        // The cursor rectangle is in the field's own coordinates, as drop events expect. A line
        // edit inserts at the character under the drop point, so aiming at the cursor decides
        // where the text lands.
        const QPoint point = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        // The enter event must go first: Qt passes the move and the drop on to the widget that
        // accepted the enter, and drops them when there is none.
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &move);
        QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &drop);
        drainEvents();
    }
    // The keyboard taken from whatever has it, between cases.
    static void unfocus() {
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        drainEvents();
    }
    // BRIVON_SCREENSHOTS=<folder> keeps the screen under the window, dialogs over it included.
    void shoot(const QString& name) {
        if (const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOTS"); !folder.isEmpty()) {
            // The condition never holds, so this is a plain 300 ms wait with events running, in
            // which the window can finish painting.
            runUntil([] { return false; }, 300ms);
            QScreen* screen = host.screen();
            // grabWindow(0, ...) counts from the screen's own corner, while the frame is in
            // desktop coordinates. A window at x 2000 on a screen that begins at 1920 is grabbed
            // from x 80.
            const QRect frame = host.frameGeometry().translated(-screen->geometry().topLeft());
            screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                .save(QStringLiteral("%1/%2.png").arg(folder, name));
        }
    }
    static QuadMappingPtr named(const QString& id, const QString& name, double opacity = 1) {
        // Opacity is stored as a fraction and shown in percent: 0.05 here reads "5" in the field.
        return colourLayer(id)->copyWith({.name = name, .opacity = opacity});
    }
};

// The clock's ticks keep changing the row's value while the field is in use. The selection has to
// survive them: "50" typed over selected text replaces it, but without a selection it would be
// inserted into the old number.
TEST_F(TypedKept, ANumberTypedWhileTheShowPlaysIsKept) {
    struct Way {
        const char* name;
        // Puts the keyboard into the Opacity field with its whole text selected.
        std::function<bool()> in;
    };
    const std::vector<Way> ways{
        {"a click, then Ctrl+A", [this] { return clickInto(column()->opacityRow()->field()); }},
        {"Tab from the Name field",
         [this] {
             if (!clickInto(column()->nameField()->field())) return false;
             // Past the Opacity row's keyframe diamond.
             for (int tab = 0; tab < 3 && QApplication::focusWidget() != column()->opacityRow()->field(); ++tab)
                 press(Qt::Key_Tab);
             // The loop also ends after three Tabs that did not arrive, so the focus is checked
             // once more.
             return QApplication::focusWidget() == column()->opacityRow()->field();
         }},
    };
    // Opacity 90 % at 0 s, 20 % at 4 s.
    const std::vector<Keyframe> fading{{.prop = AnimProp::opacity(), .time = 0s, .value = 0.9},
                                       {.prop = AnimProp::opacity(), .time = 4s, .value = 0.2}};
    ASSERT_NO_FATAL_FAILURE(openPage({named("a", "Alpha")->copyWith({.keyframes = fading})}, "a"));
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The round before stored 0.5 at its playhead, so each way starts again from the two
        // original keyframes.
        loadLayers({named("a", "Alpha")->copyWith({.keyframes = fading})});
        container.notifier(selectionProvider).select(QStringLiteral("a"));
        drainEvents();
        playback().stop();
        playback().play();
        // A second in, away from the first keyframe.
        clock->advance(1s);
        drainEvents();
        ValueSlider* row = column()->opacityRow();
        QLineEdit* field = row->field();
        ASSERT_TRUE(way.in());
        // Without this an empty field would pass the next check, as its selection is empty too.
        ASSERT_FALSE(field->text().isEmpty());
        ASSERT_EQ(field->selectedText(), field->text());

        // The playhead moves on (its clock's ticks) until the row has shown a new value.
        const double before = row->value();
        // The fade loses 0.7 in 4 s, on average about 0.0028 per 16 ms tick, so the wait ends on
        // the first tick that reaches the row and not on a fixed time.
        ASSERT_TRUE(runUntil([&] {
            clock->advance(16ms);
            return row->value() != before;
        }));
        EXPECT_EQ(field->selectedText(), field->text()) << "the tick rewrote the field being used";

        QTest::keyClicks(field, "50");
        QTest::keyClick(field, Qt::Key_Return);
        // The test's clock moves only when advanced, so the playhead read here is still the one at
        // which Return stored the number.
        const Duration at = container.read(playbackProvider).time;
        // The opacity is animated, so the value is read at a time; the layer's plain opacity would
        // not show the change.
        EXPECT_DOUBLE_EQ(layer("a")->valueAt(AnimProp::opacity(), at), 0.5) << "kept at the playhead";
        EXPECT_EQ(field->text(), "50");
        playback().pause();
        unfocus();
    }
}

// A drop changes a field that never had the keyboard, so no Return and no loss of focus follows to
// store it. The number must be stored at once and for the layer shown then, and must not linger to
// be written to the next layer picked.
TEST_F(TypedKept, ANumberDroppedIntoALayersFieldStaysWithThatLayer) {
    ASSERT_NO_FATAL_FAILURE(openPage({named("a", "Alpha", 0.05), named("b", "Beta", 0.8)}, "a"));
    QLineEdit* field = column()->opacityRow()->field();
    ASSERT_EQ(field->text(), "5");
    ASSERT_NE(QApplication::focusWidget(), field);
    // The cursor stands behind the "5", so the field becomes "53" and the layer's opacity 0.53.
    dropText(field, "3");
    EXPECT_DOUBLE_EQ(layer("a")->opacity, 0.53) << "the drop is Alpha's";

    // Beta picked in the layers column: its field shows Beta's value, and Enter there keeps it.
    auto* layers = editor()->wideLayout()->findChild<LayersPanel*>();
    const auto& rows = layers->rows();
    // Rows may have no layer, hence the null check before the id is compared.
    const auto beta = std::ranges::find_if(rows, [](const LayerRow& r) { return r.layer && r.layer->id == "b"; });
    ASSERT_NE(beta, rows.end());
    // The position in rows() serves as the row's index in the list, and the click aims at the
    // row's body rather than at one of its other parts.
    click(layers->list()->viewport(),
          layers->list()->partRect(static_cast<int>(beta - rows.begin()), LayerRowDelegate::Part::body).center());
    ASSERT_EQ(selection(), std::optional<QString>("b"));
    field = column()->opacityRow()->field();
    EXPECT_EQ(field->text(), "80");
    ASSERT_TRUE(runUntil([&] {
        field->window()->activateWindow();
        click(field);
        return QApplication::focusWidget() == field;
    }));
    // Nothing was edited, so Return may only write the shown 80 back. A 53 left over from the drop
    // would turn up in Beta here.
    QTest::keyClick(field, Qt::Key_Return);
    unfocus();
    EXPECT_DOUBLE_EQ(layer("b")->opacity, 0.8) << "Beta untouched";
    EXPECT_DOUBLE_EQ(layer("a")->opacity, 0.53);
}

TEST_F(TypedKept, ANumberTypedForAVertexGoesToThatVertexWhenThePageMovesOn) {
    // Twelve vertices: two pages of the vertex rows.
    std::vector<QPointF> points;
    // A zigzag from x 0.1 to 0.76, with y switching between 0.8 and 0.2, so neighbouring vertices
    // never share a position.
    for (int i = 0; i < 12; ++i) points.emplace_back(0.1 + 0.06 * i, i % 2 ? 0.2 : 0.8);
    ASSERT_NO_FATAL_FAILURE(openPage({colourLayer("p", QStringLiteral("out-1"), Shape::ofKind(ShapeKind::polygon, points))}, "p"));
    VerticesSection* vertices = column()->vertices();
    ASSERT_EQ(vertices->first(), 0);
    // Keeps the layer as it was before the edit, for the comparison at the end.
    const QuadMappingPtr before = layer("p");
    QLineEdit* x = vertices->vertices().front().x->field();
    ASSERT_TRUE(clickInto(x));
    QTest::keyClicks(x, "123");
    // The canvas walks to vertex 9 (a station peer, Tab there): the rows show the second page.
    container.notifier(focusedVertexProvider).set(9);
    drainEvents();
    ASSERT_EQ(vertices->first(), VerticesSection::pageSize);
    // The same field object now stands in a row of the second page, yet the pending "123" belongs
    // to vertex 0. Return has to store it there.
    QTest::keyClick(x, Qt::Key_Return);
    // Vertices are stored as fractions of the output's size: 123 px of 1920 is about 0.064.
    EXPECT_DOUBLE_EQ(layer("p")->valueAt(AnimProp::vertexX(0), 0s) * 1920, 123) << "the vertex it was typed for";
    EXPECT_EQ(layer("p")->shape->vertices[VerticesSection::pageSize].p, before->shape->vertices[VerticesSection::pageSize].p)
        << "the vertex its row shows now";
}

// The sheet is opened at a narrow width and stays open while the window behind it goes to the wide
// layout and then to another one. Each piece is sent to whatever has the keyboard, so a relayout
// that steals the focus loses characters and fails the test.
TEST_F(TypedKept, TypingInThePropertiesSheetGoesOnAcrossRelayouts) {
    struct Field {
        const char* name;
        std::function<QLineEdit*(LayerProperties*)> field;
        // Typed one after the other: before the window widens past 900 px, past 1600 px, after.
        QStringList pieces;
        std::function<bool(const QuadMapping&)> kept;
    };
    // The pieces join to "Gamma" and to "042". The field must show the leading zero as typed,
    // while the stored value is 42 %, that is 0.42.
    const std::vector<Field> fields{
        {"name", [](LayerProperties* p) { return p->nameField()->field(); }, {"Ga", "m", "ma"},
         [](const QuadMapping& l) { return l.name == "Gamma"; }},
        {"number", [](LayerProperties* p) { return p->opacityRow()->field(); }, {"0", "4", "2"},
         [](const QuadMapping& l) { return l.opacity == 0.42; }},
    };
    int n = 0;
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        ASSERT_NO_FATAL_FAILURE(openPage({named("a", "Alpha")}, "a", QSize(860, 700)));
        ASSERT_TRUE(editor()->narrowLayout());
        bool typed = false;
        onNextPopup([&](QWidget* sheet) {
            // A failed ASSERT returns from this callback early. The guard then still closes the
            // sheet, so openProperties() can return; the QPointer covers a sheet that is already
            // gone.
            const auto close = qScopeGuard([sheet = QPointer<QDialog>(qobject_cast<QDialog*>(sheet))] {
                if (sheet) sheet->reject();
            });
            QLineEdit* typedInto = field.field(sheet->findChild<LayerProperties*>());
            ASSERT_TRUE(clickInto(typedInto));
            QTest::keyClicks(keyTarget(), field.pieces[0]);
            host.resize(1000, 700);
            ASSERT_TRUE(runUntil([&] { return editor()->wideLayout(); }));
            QTest::keyClicks(keyTarget(), field.pieces[1]);
            // A wide layout exists at 1000 px already, so its presence proves nothing at 1700 px.
            // The pointer turning null shows that the first one was destroyed and the present one
            // is its successor.
            const QPointer<WideLayout> wide(editor()->wideLayout());
            host.resize(1700, 700);
            ASSERT_TRUE(runUntil([&] { return !wide && editor()->wideLayout(); }));
            shoot(QStringLiteral("typed-kept-sheet-%1").arg(++n));
            QTest::keyClicks(keyTarget(), field.pieces[2]);
            EXPECT_EQ(typedInto->text(), field.pieces.join(QString())) << "in the sheet's field";
            QTest::keyClick(keyTarget(), Qt::Key_Return);
            drainEvents();
            // Reached only when no ASSERT above ended the callback. Such a failure does not stop
            // the test itself, so the flag is checked after openProperties() returns.
            typed = true;
        });
        // The callback has to be registered by now, as it runs while the sheet is open.
        editor()->openProperties();
        ASSERT_TRUE(typed);
        EXPECT_TRUE(field.kept(*layer("a"))) << "in the scene";
        navigator().pop();
        drainEvents();
    }
}

// Ctrl+Y is wanted by both the field and the editor, so the test gives each of them a step to redo
// and checks that only the field's is taken.
TEST_F(TypedKept, CtrlYInAFieldIsTheFieldsRedo) {
    struct Field {
        const char* name;
        std::function<QWidget*(LayerProperties*)> field;
    };
    const std::vector<Field> fields{
        {"name", [](LayerProperties* p) { return p->nameField()->field(); }},
        {"number", [](LayerProperties* p) { return p->opacityRow()->field(); }},
        {"text", [](LayerProperties* p) { return p->textEditor()->textField(); }},
    };
    // Alpha is a text layer so that the properties have a text field to offer; Beta only supplies
    // the editor's history.
    ASSERT_NO_FATAL_FAILURE(openPage({named("a", "Alpha")->copyWith({.paint = TextPaint::make({.text = "Words"})}), named("b", "Beta")}, "a"));
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        QWidget* field = f.field(column());
        // Reads either kind of field: a line edit for name and number, a plain text edit for the
        // text.
        const auto text = [field] {
            if (const auto* line = qobject_cast<const QLineEdit*>(field)) return line->text();
            return qobject_cast<const QPlainTextEdit*>(field)->toPlainText();
        };
        ASSERT_TRUE(runUntil([&] {
            if (QApplication::focusWidget() != field) {
                field->window()->activateWindow();
                field->setFocus();
            }
            return QApplication::focusWidget() == field;
        }));
        // End drops any selection that came with the focus, so "12" is added to the text and does
        // not replace it.
        press(Qt::Key_End);
        QTest::keyClicks(field, "12");
        const QString typed = text();
        // The editor has a step to redo: the other layer renamed, then undone.
        controller().rename(QStringLiteral("b"), QStringLiteral("Bravo"));
        controller().undo();
        // Without a step to redo the editor could not react to Ctrl+Y, and the check of Beta's
        // name would pass for nothing.
        ASSERT_TRUE(history().canRedo);
        // Sent through the window, not to the field, so that the editor's shortcuts compete for
        // the key.
        press(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_NE(text(), typed) << "the field's own undo";
        press(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(text(), typed) << "the field's own redo";
        EXPECT_EQ(layer("b")->name, "Beta") << "the editor's redo ran";
        unfocus();
    }
}

TEST_F(TypedKept, AOneLineFieldKeepsOneLineOfWhatIsPastedOrDropped) {
    // Each kind of break becomes one space: "\n", the pair "\r\n" and U+2028. The null character
    // and the tab vanish, which is why A and B end up joined in "AB C".
    const QString lines = QStringLiteral("Stage\nleft\r\nside") + QChar(0) + QStringLiteral(" A\tB\u2028C");
    const QString oneLine = QStringLiteral("Stage left side AB C");
    ASSERT_NO_FATAL_FAILURE(openPage({named("a", "Alpha")}, "a"));

    QLineEdit* name = column()->nameField()->field();
    QGuiApplication::clipboard()->setText(lines);
    ASSERT_TRUE(clickInto(name));
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(name->text(), oneLine) << "pasted";
    press(Qt::Key_Return);
    EXPECT_EQ(layer("a")->name, oneLine) << "pasted and stored";

    controller().rename("a", QStringLiteral("Alpha"));
    unfocus();
    name = column()->nameField()->field();
    ASSERT_EQ(name->text(), "Alpha");
    // Moves the cursor behind "Alpha" without selecting, so the dropped line is appended there.
    name->end(false);
    dropText(name, lines);
    EXPECT_EQ(layer("a")->name, "Alpha" + oneLine) << "dropped and stored";

    // A name prompt: the output's, from its tab's menu.
    onNextPopup([](QWidget* sheet) { choose(sheet, "Rename"); });
    // Both handlers are registered before the right click, because the menu and then the prompt
    // are answered while they are open.
    whenOpen<TextPrompt>([&](TextPrompt* prompt) {
        auto* field = prompt->findChild<QLineEdit*>();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Return);
    });
    click(editor()->findChild<OutputTabs*>()->chips()[0], std::nullopt, Qt::RightButton);
    ASSERT_TRUE(runUntil([] { return !QApplication::activeModalWidget(); }));
    drainEvents();
    EXPECT_EQ(scene()->outputs.front()->name, oneLine) << "the output's name";
}

// Unlike the fields of the properties, the prompt belongs to a canvas that the relayout replaces.
// It must outlive that canvas, keep text and keyboard, and still create its layer.
TEST_F(TypedKept, TheTextPromptStaysOpenAcrossRelayoutsAndCreatesItsLayer) {
    struct Crossing {
        const char* name;
        std::function<void()> cross;
    };
    const std::vector<Crossing> crossings{
        {"1280 to 1700 px", [this] {
             const QPointer<WideLayout> before(editor()->wideLayout());
             host.resize(1700, 800);
             ASSERT_TRUE(runUntil([&] { return !before && editor()->wideLayout(); }));
         }},
        {"1280 to 847 px and back", [this] {
             host.resize(847, 800);
             ASSERT_TRUE(runUntil([&] { return editor()->narrowLayout(); }));
             host.resize(1280, 800);
             ASSERT_TRUE(runUntil([&] { return editor()->wideLayout(); }));
         }},
    };
    ASSERT_NO_FATAL_FAILURE(openPage({named("a", "Alpha")}, "a"));
    int n = 0;
    for (const Crossing& crossing : crossings) {
        SCOPED_TRACE(crossing.name);
        host.resize(1280, 800);
        // The round before may have ended at 1700 px, which is wide as well, so the width is
        // awaited too.
        ASSERT_TRUE(runUntil([&] { return editor()->wideLayout() && editor()->width() == 1280; }));
        const std::size_t layers = scene()->mappings.size();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host, int(hangBound.count())));
        press(Qt::Key_T);
        ASSERT_EQ(container.read(canvasToolProvider), CanvasTool::text);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, canvas()->rect().center());
        QPointer<TextToolPrompt> prompt;
        // Waits for the focus and not just for the prompt, since the later text goes to whatever
        // has the keyboard.
        ASSERT_TRUE(runUntil([&] {
            prompt = qobject_cast<TextToolPrompt*>(canvas()->textPrompt());
            return prompt && QApplication::focusWidget() == prompt->field();
        }));
        QTest::keyClicks(prompt->field(), "Hello");

        // ASSERTs inside the crossing leave only its lambda; this wrapper makes them end the test.
        ASSERT_NO_FATAL_FAILURE(crossing.cross());
        shoot(QStringLiteral("typed-kept-text-prompt-%1").arg(++n));
        ASSERT_TRUE(prompt && prompt->isVisible()) << "the prompt closed";
        EXPECT_EQ(canvas()->textPrompt(), prompt.data()) << "the new canvas finds the prompt";
        QTest::keyClicks(keyTarget(), " there");
        EXPECT_EQ(prompt->field()->toPlainText(), "Hello there");
        QTest::mouseClick(prompt->createButton(), Qt::LeftButton);
        // Closing may hide the prompt or delete it; either counts.
        ASSERT_TRUE(runUntil([&] { return !prompt || !prompt->isVisible(); }));
        ASSERT_EQ(scene()->mappings.size(), layers + 1) << "no layer made";
        // The new layer is the last in the scene. The cast gives null for a layer of another
        // paint.
        const auto text = std::dynamic_pointer_cast<const TextPaint>(scene()->mappings.back()->paint);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text, "Hello there");
    }
}

}  // namespace
}  // namespace brivon::testing
