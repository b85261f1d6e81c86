// The editor page and the properties column's fields, under Xvfb: a value typed and not yet
// confirmed survives every way out of the editor and every new layout of it, and Tab leaves the
// column for the canvas.
#include "EditorScreenSupport.h"

#include "show/CanvasToolProviders.h"
#include "widgets/ValueSlider.h"
#include "editor/canvas/MappingCanvas.h"
#include "editor/panels/ColumnTabOrder.h"
#include "editor/panels/LayerNameField.h"
#include "editor/panels/LayerProperties.h"
#include "editor/panels/PropertiesPanel.h"
#include "editor/AlignmentMenu.h"
#include "editor/panels/LayersPanel.h"
#include "editor/panels/OutputChip.h"
#include "editor/panels/OutputTabs.h"
#include "editor/screen/CanvasArea.h"
#include "editor/screen/CanvasBody.h"
#include "editor/screen/EditorProjectActions.h"
#include "editor/screen/EditorScreen.h"
#include "editor/screen/ProjectButton.h"
#include "editor/screen/SidePanel.h"
#include "editor/screen/WideLayout.h"
#include "home/EditorSession.h"
#include "home/OpenProject.h"
#include "editor/panels/TextEditor.h"
#include "l10n/L10n.h"
#include "model/TextPaint.h"
#include "show/SelectedOutputNotifier.h"
#include "widgets/TextPrompt.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QToolButton>
#include <QWidgetAction>

#include <QScreen>

#include <functional>
#include <map>

namespace brivon::testing {
namespace {

// Base of the fixtures below. Its accessors look the page and the column up on each call instead
// of keeping them, because a relayout replaces the widgets.
class EditorFieldsPageTest : public EditorScreenFixture {
protected:
    // BRIVON_SCREENSHOTS=<folder> keeps the screen under the window, dialogs over it included.
    void shoot(const QString& name) {
        if (const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOTS"); !folder.isEmpty()) {
            // The condition is never true, so this just runs the event loop for 300 ms and lets
            // the window finish painting.
            runUntil([] { return false; }, std::chrono::milliseconds(300));
            QScreen* screen = host.screen();
            // grabWindow(0, ...) takes positions relative to its screen, while frameGeometry() is
            // in desktop coordinates. For a screen that starts at x = 1920, a window at 2000 is
            // grabbed at 80.
            const QRect frame = host.frameGeometry().translated(-screen->geometry().topLeft());
            screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                .save(QStringLiteral("%1/%2.png").arg(folder, name));
        }
    }
    // Null when the page on top is not an editor, which lets the tests poll it to see whether the
    // editor has opened.
    EditorScreen* editor() { return qobject_cast<EditorScreen*>(navigator().top()); }
    // Needs the wide layout; callers make sure of that first.
    LayerProperties* column() { return editor()->wideLayout()->propertiesColumn()->findChild<LayerProperties*>(); }
    // Sends the key to whatever has the focus at that moment, as a keyboard would, so consecutive
    // calls follow the focus as it moves.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        drainEvents();
    }
};

TEST_F(EditorFieldsPageTest, AValueTypedAndNotConfirmedIsKeptOnClosing) {
    host.resize(1000, 700);
    showHost();
    // Typing needs the keyboard: the field must hold the focus of the active window.
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host, int(hangBound.count())));
    // A field with the text typed into it and a test of the value that should come out: "50" in
    // the opacity field is 0.5 in the layer.
    struct Field {
        const char* name;
        std::function<QLineEdit*(LayerProperties*)> field;
        QString typed;
        std::function<bool(const QuadMapping&)> kept;
    };
    const std::vector<Field> fields{
        {"name", [](LayerProperties* p) { return p->nameField()->field(); }, "Renamed Quad",
         [](const QuadMapping& layer) { return layer.name == "Renamed Quad"; }},
        {"opacity", [](LayerProperties* p) { return p->opacityRow()->field(); }, "50",
         [](const QuadMapping& layer) { return layer.opacity == 0.5; }},
    };
    // The future from openProject() is passed in because leaving the editor has to wait for it.
    struct Way {
        const char* name;
        std::function<void(QFuture<void>& open)> close;
    };
    const std::vector<Way> ways{
        // What the window's closing (and SIGTERM) asks of the app before it quits.
        {"closing the window", [&](QFuture<void>&) { await(flushOpenProject(&host, container, &host)); }},
        {"leaving the editor", [&](QFuture<void>& open) {
             editor()->canvasArea()->toolbar()->backButton()->click();
             // The future finishes once the editor has been left, so the project file is read
             // after that and not in the middle of the closing.
             await(open);
         }},
        {"opening another project", [&](QFuture<void>&) {
             onNextPopup([](QWidget* dialog) { QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection); });
             // Cancelled in its file dialog: the writes that came before it are what counts.
             const QFuture<void> opening = editorProjectActions::openProjectFile(editor(), container);
             ASSERT_TRUE(runUntil([&] { return opening.isFinished(); }));
         }},
    };
    // Counts through the 2 × 3 combinations, so each gets a project with its own name and starts
    // from a fresh scene.
    int n = 0;
    for (const Field& field : fields) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(field.name) + ", " + way.name);
            const ProjectPtr show = await(store().create(QStringLiteral("Show %1").arg(++n)));
            QFuture<void> open = openProject(home, container, show->id);
            ASSERT_TRUE(runUntil([&] { return editor() && editor()->wideLayout(); }));
            const QString id = controller().addBlank();
            container.notifier(selectionProvider).select(id);
            // Saves the new layer before anything is typed, so a typed value found on disk later
            // must have been written by the way out under test.
            await(current().flush());
            drainEvents();
            QLineEdit* typedInto = field.field(column());
            // Activation of a window can take time, so focus is asked for again on each poll until
            // the field has it.
            ASSERT_TRUE(runUntil([&] {
                if (QApplication::focusWidget() != typedInto) {
                    host.activateWindow();
                    typedInto->setFocus();
                }
                return QApplication::focusWidget() == typedInto;
            }));
            typedInto->selectAll();
            QTest::keyClicks(typedInto, field.typed);
            drainEvents();
            // Guards the test itself: if the value were stored while typing, the ways out would
            // have nothing left to prove.
            ASSERT_FALSE(field.kept(*layer(id))) << "typed, not yet confirmed";

            way.close(open);
            const ProjectPtr saved = onDisk(show->id);
            // The project holds just the layer added above, so front() is the one typed into.
            ASSERT_EQ(saved->scene->mappings.size(), 1u);
            EXPECT_TRUE(field.kept(*saved->scene->mappings.front()));
            // Of the three ways, leaving the editor has already gone back to the home page. After
            // the other two the page is still up and is popped here, so the next project opens
            // from home.
            if (navigator().top() != home) {
                navigator().pop();
                await(open);
            }
        }
    }
}

TEST_F(EditorFieldsPageTest, TabLeavesThePropertiesColumnForTheCanvasAndItsVertices) {
    opened();
    loadLayers({colourLayer("a")});
    container.notifier(selectionProvider).select(QStringLiteral("a"));
    host.resize(1280, 800);
    showHost();
    navigator().push(new EditorScreen(container));
    drainEvents();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host, int(hangBound.count())));
    MappingCanvas* canvas = editor()->canvasArea()->body()->canvas();
    // The column's controls in the order Tab walks them. The name field is its first entry, which
    // the steps below rely on.
    const std::vector<QWidget*> chain =
        editor()->wideLayout()->propertiesColumn()->findChild<PropertiesPanel*>()->tabOrder()->chain();
    // Makes sure the column is filled; back() and chain[1] mean nothing on an empty or nearly
    // empty chain.
    ASSERT_GT(chain.size(), 10u);

    chain.back()->setFocus(Qt::TabFocusReason);
    drainEvents();
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), canvas) << "past the last control";
    // On the canvas Tab keeps the focus there and picks a vertex, starting with index 0.
    press(Qt::Key_Tab);
    EXPECT_EQ(container.read(focusedVertexProvider), std::optional<int>(0)) << "the vertex walk on the canvas";

    // Vertex 0 is still picked from the step before. If Tab in the column also walked the
    // vertices, it would be 1 after the next key.
    column()->nameField()->field()->setFocus();
    drainEvents();
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), chain[1]);
    EXPECT_EQ(container.read(focusedVertexProvider), std::optional<int>(0)) << "Tab in the column walks no vertex";
    // The first press goes from chain[1] back to the name field, the second goes past the start of
    // the column to the canvas.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), canvas) << "before the first control";
}

// The page built anew under a field being typed into: the window crossing 900 or 1600 px, or another
// language; and the properties sheet of the narrow layout while the window widens.
class FieldsAcrossRelayout : public EditorFieldsPageTest {
protected:
    static constexpr QSize wide{1000, 700};
    static constexpr QSize narrow{860, 700};

    // The field is a plain QWidget because the text is edited in a QPlainTextEdit and the others
    // in a QLineEdit. The stored value is turned into the form that was typed, so an opacity of
    // 0.5 compares as "50".
    struct Field {
        const char* name;
        std::function<QWidget*(LayerProperties*)> field;
        QString typed;
        std::function<QString(const QuadMapping&)> stored;
        // A text is stored as it is typed; a name or a number when its edit ends.
        bool storedWhileTyping;
    };
    static std::vector<Field> fields() {
        return {
            {"name", [](LayerProperties* p) { return p->nameField()->field(); }, "Renamed Text",
             [](const QuadMapping& layer) { return layer.name.value_or(QString()); }, false},
            {"number", [](LayerProperties* p) { return p->opacityRow()->field(); }, "50",
             [](const QuadMapping& layer) { return QString::number(layer.opacity * 100); }, false},
            {"text", [](LayerProperties* p) { return p->textEditor()->textField(); }, "Typed words",
             [](const QuadMapping& layer) {
                 // A layer whose paint is no longer a text gives an empty string, which fails the
                 // comparison instead of crashing.
                 const auto text = std::dynamic_pointer_cast<const TextPaint>(layer.paint);
                 return text ? text->text : QString();
             },
             true},
        };
    }

    // The window is shown and activated once; the tests then resize it as they need.
    void SetUp() override {
        host.resize(wide);
        showHost();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host, int(hangBound.count())));
    }

    // A new project opened in the editor, with a text layer selected; gives the layer's id.
    QString openWithTextLayer(QFuture<void>& open, const ProjectPtr& show) {
        // Assigned before the wait, so the caller has the future even if the editor does not open.
        open = openProject(home, container, show->id);
        // Waits for the canvas area and not for a wide layout, because the narrow tests open the
        // editor through here too. On a timeout the id is empty, which callers must check.
        if (!runUntil([&] { return editor() && editor()->canvasArea(); })) return {};
        const QString id = controller().addBlank();
        // A text paint gives the properties their text editor, so one layer serves the name,
        // number and text fields alike.
        controller().setPaint(id, TextPaint::make({.text = QStringLiteral("Words")}));
        container.notifier(selectionProvider).select(id);
        // Puts the layer with "Words" on disk before the test types, so an old value and a typed
        // one can be told apart there.
        await(current().flush());
        drainEvents();
        return id;
    }
    // Typed as a user types, over what the field held, and not confirmed.
    static void type(QWidget* field, const QString& text) {
        // A failed ASSERT leaves just this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(runUntil([&] {
            if (QApplication::focusWidget() != field) {
                // The field may be in a sheet with a window of its own, so its own window is
                // activated, not the host.
                field->window()->activateWindow();
                field->setFocus();
            }
            return QApplication::focusWidget() == field;
        }));
        // Ctrl+A selects the old content in both kinds of field, and the first letter typed then
        // replaces it.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        drainEvents();
    }
    static QString textIn(const QWidget* field) {
        if (const auto* line = qobject_cast<const QLineEdit*>(field)) return line->text();
        // Every field that fields() gives is one of these two kinds; another kind would need its
        // own branch here.
        return qobject_cast<const QPlainTextEdit*>(field)->toPlainText();
    }
    // Saved as the window's closing (and SIGTERM) saves before the app quits; gives what is on disk.
    QuadMappingPtr savedLayer(const ProjectPtr& show) {
        await(flushOpenProject(&host, container, &host));
        const ProjectPtr saved = onDisk(show->id);
        // Null unless the project has exactly one layer, so this suits the projects made by
        // openWithTextLayer() and not those with more layers.
        return saved->scene->mappings.size() == 1 ? saved->scene->mappings.front() : nullptr;
    }
    // Waits until openProject() has finished after the page is gone, so the next round does not
    // open its project while this one is closing.
    void leave(QFuture<void>& open) {
        navigator().pop();
        await(open);
    }
};

TEST_F(FieldsAcrossRelayout, AValueTypedAndNotConfirmedIsKeptWhenThePageIsLaidOutAnew) {
    // Screenshots after each relayout and once wide again.
    const auto language = container.read(l10nProvider);
    // A relayout is described by the size it starts from, the action that causes it, and the way
    // back to a layout with a properties column.
    struct Relayout {
        const char* name;
        QSize from;
        std::function<void()> make;
        // Back to a wide layout, where the properties column shows the field again.
        std::function<void()> back;
    };
    // For changes that go from one wide layout to another. There is a wide layout before and
    // after, so its presence proves nothing; the pointer has to differ from the one noted before
    // the change.
    const auto anotherWideLayout = [&](const std::function<void()>& change) {
        const WideLayout* before = editor()->wideLayout();
        change();
        ASSERT_TRUE(runUntil([&] { return editor()->wideLayout() && editor()->wideLayout() != before; }));
    };
    // The last two stay wide, so their way back does nothing. The first has to widen the window
    // again before column() can be used.
    const std::vector<Relayout> relayouts{
        {"narrower than 900 px", wide,
         [&] {
             host.resize(narrow);
             ASSERT_TRUE(runUntil([&] { return editor()->narrowLayout(); }));
         },
         [&] {
             host.resize(wide);
             ASSERT_TRUE(runUntil([&] { return editor()->wideLayout(); }));
         }},
        {"narrower than 1600 px, the toolbar compact", QSize(1700, 700),
         [&] { anotherWideLayout([&] { host.resize(wide); }); }, [] {}},
        {"another language", wide,
         [&] { anotherWideLayout([&] { container.notifier(l10nProvider).setCurrent(lookupAppLocalizations("pt")); }); },
         [] {}},
    };
    // Numbers the 3 × 3 combinations; it also keeps the projects and the screenshots apart.
    int n = 0;
    for (const Field& field : fields()) {
        for (const Relayout& relayout : relayouts) {
            SCOPED_TRACE(std::string(field.name) + ", " + relayout.name);
            // Sized before the project opens, so the editor starts in the layout the case begins
            // from and the relayout is the one change to it.
            host.resize(relayout.from);
            const ProjectPtr show = await(store().create(QStringLiteral("Show %1").arg(++n)));
            QFuture<void> open;
            const QString id = openWithTextLayer(open, show);
            ASSERT_FALSE(id.isEmpty()) << "the editor did not open";
            ASSERT_TRUE(editor()->wideLayout());
            ASSERT_NO_FATAL_FAILURE(type(field.field(column()), field.typed));
            // Compares two truths: the text must already be in the scene, while the name and the
            // number must not be. Either kind behaving like the other stops the test.
            ASSERT_EQ(field.stored(*layer(id)) == field.typed, field.storedWhileTyping) << "typed, not confirmed";

            ASSERT_NO_FATAL_FAILURE(relayout.make());
            shoot(QStringLiteral("relayout-%1-after").arg(n));
            // Checked before savedLayer(), whose flush could also end the edit. At this point the
            // relayout alone must have brought the value into the scene.
            EXPECT_EQ(field.stored(*layer(id)), field.typed) << "in the scene";
            const QuadMappingPtr saved = savedLayer(show);
            ASSERT_TRUE(saved);
            EXPECT_EQ(field.stored(*saved), field.typed) << "on disk";
            ASSERT_NO_FATAL_FAILURE(relayout.back());
            shoot(QStringLiteral("relayout-%1-back").arg(n));
            // The old column is gone, so the field is looked up again and must have been filled
            // from the layer.
            EXPECT_EQ(textIn(field.field(column())), field.typed) << "in the new column";

            // Puts the first language back; otherwise the next language case would start in
            // Portuguese and its change would change nothing.
            container.notifier(l10nProvider).setCurrent(language);
            leave(open);
        }
    }
}

TEST_F(FieldsAcrossRelayout, AValueTypedInThePropertiesSheetIsKeptWhenTheWindowWidens) {
    int n = 0;
    for (const Field& field : fields()) {
        SCOPED_TRACE(field.name);
        host.resize(narrow);
        const ProjectPtr show = await(store().create(QStringLiteral("Narrow %1").arg(++n)));
        QFuture<void> open;
        const QString id = openWithTextLayer(open, show);
        ASSERT_FALSE(id.isEmpty()) << "the editor did not open";
        ASSERT_TRUE(editor()->narrowLayout());
        // Set inside the handler, since the sheet is closed by the time the test can look at it
        // from outside.
        bool stayedOpen = false;
        onNextPopup([&](QWidget* sheet) {
            // Closed by the user once the column is there (or when a check fails, so that the test goes on).
            const auto close = qScopeGuard([sheet = QPointer<QDialog>(qobject_cast<QDialog*>(sheet))] {
                // Runs however the handler is left, also through a failed ASSERT. The guarded
                // pointer covers a sheet that has been deleted in the meantime.
                if (sheet) sheet->reject();
            });
            // The narrow layout has no column, so the field comes from the LayerProperties inside
            // the sheet.
            ASSERT_NO_FATAL_FAILURE(type(field.field(sheet->findChild<LayerProperties*>()), field.typed));
            ASSERT_EQ(field.stored(*layer(id)) == field.typed, field.storedWhileTyping) << "typed, not confirmed";
            host.resize(wide);
            ASSERT_TRUE(runUntil([&] { return editor()->wideLayout(); }));
            // Read before the guard closes the sheet at the end of this handler.
            stayedOpen = sheet->isVisible();
        });
        editor()->openProperties();
        EXPECT_TRUE(stayedOpen) << "the sheet over the wide page";
        drainEvents();
        // The widening leaves the sheet open, so for a name or a number it is the closing of the
        // sheet that has to end the edit.
        EXPECT_EQ(field.stored(*layer(id)), field.typed) << "in the scene";
        const QuadMappingPtr saved = savedLayer(show);
        ASSERT_TRUE(saved);
        EXPECT_EQ(field.stored(*saved), field.typed) << "on disk";
        leave(open);
    }
}


// The properties' Name field once the layer's name changed while the field was not being typed
// into: it shows the new name, and a letter typed at its end gives that name and the letter.
class NameFieldFollowsTheLayer : public FieldsAcrossRelayout {
protected:
    // The focused widget, or the page when nothing has the focus.
    QWidget* keyTarget() { return QApplication::focusWidget() ? QApplication::focusWidget() : editor(); }
};

// The added letter is what exposes a stale field. With the layer named "Gamma" and the field still
// on "Alpha", confirming would store "Alphax" and undo the rename; the expected result is
// "Gammax".
TEST_F(NameFieldFollowsTheLayer, TheFieldShowsTheNameAfterARelayoutARenameElsewhereOrAnUndo) {
    struct Case {
        const char* name;
        QSize from;
        // Renames the layer "Alpha" as a user does; ends in the wide layout.
        std::function<void(const QString& id)> rename;
        QString named;
    };
    const std::vector<Case> cases{
        {"typed into the narrow layout's sheet, the window widened", QSize(847, 700),
         [&](const QString& id) {
             // Tells the check after openProperties() that the handler ran and got as far as
             // typing the name.
             bool typed = false;
             onNextPopup([&](QWidget* sheet) {
                 // Closed by the user once the column is there (or when a check fails, so that the test goes on).
                 const auto close = qScopeGuard([sheet = QPointer<QDialog>(qobject_cast<QDialog*>(sheet))] {
                     if (sheet) sheet->reject();
                 });
                 QLineEdit* typedInto = sheet->findChild<LayerProperties*>()->nameField()->field();
                 ASSERT_NO_FATAL_FAILURE(type(typedInto, "Gamma"));
                 typed = true;
                 host.resize(1280, 700);
                 ASSERT_TRUE(runUntil([&] { return editor()->wideLayout(); }));
                 // The page behind the sheet is rebuilt, yet the edit in the sheet must go on: the
                 // focus stays, and the layer is still "Alpha" until the sheet closes.
                 EXPECT_EQ(QApplication::focusWidget(), typedInto) << "the sheet's field lost the focus";
                 EXPECT_EQ(layer(id)->name, "Alpha") << "submitted before its edit ended";
                 // Closing the sheet submits what was typed there.
                 QTest::keyClick(sheet, Qt::Key_Escape);
             });
             editor()->openProperties();
             ASSERT_TRUE(typed);
         },
         "Gamma"},
        {"renamed from the layers column's menu", QSize(1280, 700),
         [&](const QString& id) {
             // Two handlers for two dialogs in a row: the first picks "Rename" in the layer's
             // menu, the second answers the prompt that follows.
             onNextPopup([](QWidget* sheet) { choose(sheet, "Rename"); });
             whenOpen<TextPrompt>([](TextPrompt* prompt) {
                 auto* field = prompt->findChild<QLineEdit*>();
                 // Typed without clearing the field first. The expected "Delta" therefore also
                 // requires that the prompt lets typing replace the old name.
                 QTest::keyClicks(field, "Delta");
                 QTest::keyClick(field, Qt::Key_Return);
             });
             editor()->wideLayout()->findChild<LayersPanel*>()->openLayerMenu(id);
         },
         "Delta"},
        {"typed into the field and confirmed, then undone", QSize(1280, 700),
         [&](const QString& id) {
             ASSERT_NO_FATAL_FAILURE(type(column()->nameField()->field(), "Gamma"));
             QTest::keyClick(keyTarget(), Qt::Key_Return);
             ASSERT_EQ(layer(id)->name, "Gamma");
             // The target is worked out again because Return may have moved the focus. Undo takes
             // back the typed "Gamma" and returns to "Alpha".
             QTest::keyClick(keyTarget(), Qt::Key_Z, Qt::ControlModifier);
             drainEvents();
         },
         "Alpha"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.resize(c.from);
        const ProjectPtr show = await(store().create(QStringLiteral("Names %1").arg(++n)));
        QFuture<void> open;
        const QString id = openWithTextLayer(open, show);
        ASSERT_FALSE(id.isEmpty()) << "the editor did not open";
        // Gives the layer a known name through the controller, not through a field. It is the name
        // the undo case goes back to.
        controller().rename(id, QStringLiteral("Alpha"));
        drainEvents();

        ASSERT_NO_FATAL_FAILURE(c.rename(id));
        drainEvents();
        // The column is read next, so a case that ended in the narrow layout has to stop here.
        ASSERT_TRUE(editor()->wideLayout());
        ASSERT_EQ(layer(id)->name, c.named);
        QLineEdit* field = column()->nameField()->field();
        EXPECT_EQ(field->text(), c.named) << "the field shows another name than the layer's";

        // One letter at the end of what the field shows, confirmed.
        click(field);
        ASSERT_TRUE(runUntil([&] {
            field->window()->activateWindow();
            return QApplication::focusWidget() == field;
        }));
        // The click put the caret wherever it landed; End moves it behind the last letter and
        // drops a selection, so "x" is appended and replaces nothing.
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, "x");
        QTest::keyClick(field, Qt::Key_Return);
        drainEvents();
        EXPECT_EQ(layer(id)->name, c.named + "x") << "in the scene";
        const QuadMappingPtr saved = savedLayer(show);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->name, c.named + "x") << "on disk";
        leave(open);
    }
}

// The editor's name prompts, open with a name typed while the window crosses 900 px (1280 → 847 →
// 1280) or 1600 px (1700 → 1280): each stays open with the text, and Enter names its own item.
class NamePromptsAcrossRelayout : public FieldsAcrossRelayout {
protected:
    // Two outputs, the layers "Alpha" (in the folder "Props") and "Beta", the alignment "Wall".
    struct Show {
        // The ids of the items that the prompts are opened for. "Beta" has none here, because no
        // prompt is meant to reach it.
        QString output;
        QString layer;
        QString folder;
        QString alignment;
    };
    Show fill() {
        const QString output = controller().addOutput();
        // Selects the first output explicitly, while the output prompt is opened for the second
        // one. A prompt that named the selected output would thus be caught.
        container.notifier(selectedOutputProvider).select(scene()->outputs.front()->id);
        const QString alpha = controller().addBlank();
        controller().rename(alpha, QStringLiteral("Alpha"));
        // A second layer that must keep its name; with one layer alone, an answer given to the
        // wrong layer could not be noticed.
        controller().rename(controller().addBlank(), QStringLiteral("Beta"));
        const QString folder = controller().createGroup({alpha});
        controller().renameGroup(folder, QStringLiteral("Props"));
        const QString alignment = controller().saveAlignment(QStringLiteral("Wall"));
        drainEvents();
        return {output, alpha, folder, alignment};
    }
    // Every name the project holds.
    static QStringList namesIn(const Project& project) {
        // A layer without a name adds an empty string, so the list has an entry for every item.
        QStringList names{project.name};
        for (const OutputDefPtr& output : project.scene->outputs) names << output->name;
        for (const QuadMappingPtr& layer : project.scene->mappings) names << layer->name.value_or(QString());
        for (const LayerGroupPtr& group : project.scene->groups) names << group->name;
        for (const AlignmentSnapshotPtr& alignment : project.scene->alignments) names << alignment->name;
        return names;
    }

    // Opens the toolbar's alignment menu and clicks its row `row` (0 saves, 1 is "Wall"), or the
    // row's button with the tooltip `button`.
    void fromAlignmentMenu(int row, const QString& button) {
        auto* opener = editor()->findChild<AlignmentMenu*>();
        QMenu* menu = opener->menu();
        // popup() returns at once, unlike exec(), so the test can go on to click in the open menu.
        menu->popup(opener->mapToGlobal(QPoint(0, opener->height())));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, int(hangBound.count())));
        // Rows are the actions that carry a widget of their own; separators and plain actions are
        // passed over and do not count in the row number.
        std::vector<QWidget*> rows;
        for (QAction* action : menu->actions())
            if (auto* each = qobject_cast<QWidgetAction*>(action)) rows.push_back(each->defaultWidget());
        ASSERT_GT(rows.size(), std::size_t(row));
        QWidget* target = rows[row];
        // The button replaces the row as the target when its tooltip matches; if none does, the
        // click goes to the row itself.
        for (QToolButton* each : target->findChildren<QToolButton*>())
            if (each->toolTip() == button) target = each;
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 3, target->height() / 2));
    }

    struct Prompt {
        const char* name;
        // Opens the prompt as the user does; with `menu`, from an action sheet's "Rename".
        std::function<void(const Show&)> open;
        // When set, answer() first registers a handler that picks "Rename" in the sheet, because
        // the prompt comes second.
        bool menu;
        // The name of the prompt's item in a saved project; none once the item is gone.
        std::function<std::optional<QString>(const Project&, const Show&)> named;
    };
    std::vector<Prompt> prompts() {
        // Turns a lookup in a Scene into one in a Project, the form Prompt asks for. The lookup is
        // captured by copy because the result is used after this function has returned.
        const auto sceneName = [](auto find) {
            return [find](const Project& project, const Show& show) -> std::optional<QString> { return find(*project.scene, show); };
        };
        // These functions are called after prompts() has returned. Their [&] reaches nothing but
        // the fixture; a local of this function captured that way would dangle.
        return {
            {"output", [&](const Show&) { click(editor()->findChild<OutputTabs*>()->chips()[1], std::nullopt, Qt::RightButton); }, true,
             sceneName([](const Scene& scene, const Show& show) -> std::optional<QString> {
                 const OutputDefPtr output = scene.outputById(show.output);
                 // An output's name is a plain string and is wrapped here, so that nullopt means
                 // the output is gone.
                 return output ? std::optional(output->name) : std::nullopt;
             })},
            {"layer", [&](const Show& show) { editor()->findChild<LayersPanel*>()->openLayerMenu(show.layer); }, true,
             sceneName([](const Scene& scene, const Show& show) -> std::optional<QString> {
                 const QuadMappingPtr layer = scene.mappingById(show.layer);
                 // A layer's name is optional already, so a layer without a name and a missing
                 // layer both give nullopt.
                 return layer ? layer->name : std::nullopt;
             })},
            {"folder", [&](const Show& show) { editor()->findChild<LayersPanel*>()->openFolderMenu(show.folder); }, true,
             sceneName([](const Scene& scene, const Show& show) -> std::optional<QString> {
                 const LayerGroupPtr group = scene.groupById(show.folder);
                 return group ? std::optional(group->name) : std::nullopt;
             })},
            {"alignment", [&](const Show&) { fromAlignmentMenu(1, "Rename"); }, false,
             sceneName([](const Scene& scene, const Show& show) -> std::optional<QString> {
                 for (const AlignmentSnapshotPtr& alignment : scene.alignments)
                     if (alignment->id == show.alignment) return alignment->name;
                 return std::nullopt;
             })},
            {"new alignment", [&](const Show&) { fromAlignmentMenu(0, {}); }, false,
             sceneName([](const Scene& scene, const Show&) -> std::optional<QString> {
                 // fill() has saved one alignment, "Wall", so fewer than two means that the new
                 // one was not created. A new alignment is expected at the end of the list.
                 if (scene.alignments.size() < 2) return std::nullopt;
                 return scene.alignments.back()->name;
             })},
            {"project", [&](const Show&) { actionNamed(editor()->canvasArea()->toolbar()->projectButton()->fill(), "Rename project")->trigger(); },
             false, [](const Project& project, const Show&) -> std::optional<QString> { return project.name; }},
        };
    }

    struct Crossing {
        const char* name;
        QSize from;
        std::function<void()> cross;
    };
    // Both crossings start and end in a wide layout, so the caller can use wideLayout()
    // afterwards. As in prompts(), the lambdas capture the fixture and no local.
    std::vector<Crossing> crossings() {
        return {
            {"900 px", QSize(1280, 700),
             [&] {
                 host.resize(847, 700);
                 // Waits for the narrow layout before widening again. Without the wait the two
                 // resizes could pass with no layout built between them.
                 ASSERT_TRUE(runUntil([&] { return editor()->narrowLayout(); }));
                 host.resize(1280, 700);
                 ASSERT_TRUE(runUntil([&] { return editor()->wideLayout(); }));
             }},
            {"1600 px", QSize(1700, 700),
             [&] {
                 // Wide before and after, so the new layout is recognised by its pointer.
                 const WideLayout* before = editor()->wideLayout();
                 host.resize(1280, 700);
                 ASSERT_TRUE(runUntil([&] { return editor()->wideLayout() && editor()->wideLayout() != before; }));
             }},
        };
    }

    // Opens `prompt`, types `typed` into it, runs `meanwhile` with the prompt open and presses
    // Enter; false when the prompt did not stay open over `meanwhile` with the text.
    bool answer(const Prompt& prompt, const Show& show, const QString& typed, const std::function<void()>& meanwhile) {
        bool kept = false;
        // Separate from the result: asked says that a prompt appeared, kept that it lived through
        // the crossing with its text.
        bool asked = false;
        // Must be registered before prompt.open(), which may not return until the dialogs have
        // closed.
        if (prompt.menu) onNextPopup([](QWidget* sheet) { choose(sheet, "Rename"); });
        whenOpen<TextPrompt>([&](TextPrompt* open) {
            asked = true;
            // Guarded pointers, because the crossing may destroy the prompt or its field while
            // this handler is still running.
            const QPointer<TextPrompt> alive(open);
            const QPointer<QLineEdit> field(open->findChild<QLineEdit*>());
            QTest::keyClicks(field, typed);
            meanwhile();
            // Returns with kept still false and without pressing Enter, as there is no prompt left
            // to take the key.
            if (!alive || !alive->isVisible() || !field) return;
            // Read before Enter, which closes the prompt.
            kept = field->text() == typed;
            QTest::keyClick(field, Qt::Key_Return);
        });
        prompt.open(show);
        // Both parts are needed: before the prompt appears there may be no modal widget either, so
        // the absence of one does not show that the answer was given.
        EXPECT_TRUE(runUntil([&] { return asked && !QApplication::activeModalWidget(); })) << "no prompt, or it did not close";
        drainEvents();
        return kept;
    }
};

TEST_F(NamePromptsAcrossRelayout, EachPromptStaysOpenWithItsTextAndNamesItsOwnItem) {
    // Six prompts by two crossings make twelve projects. The number also goes into the typed name,
    // so "Stage 7" belongs to one combination and to none of the names from fill().
    int n = 0;
    for (const Prompt& prompt : prompts()) {
        for (const Crossing& crossing : crossings()) {
            SCOPED_TRACE(std::string(prompt.name) + ", " + crossing.name);
            host.resize(crossing.from);
            const ProjectPtr project = await(store().create(QStringLiteral("Prompts %1").arg(++n)));
            QFuture<void> open = openProject(home, container, project->id);
            ASSERT_TRUE(runUntil([&] { return editor() && editor()->wideLayout(); }));
            const Show show = fill();
            const QString typed = QStringLiteral("Stage %1").arg(n);

            const bool kept = answer(prompt, show, typed, [&] {
                // Becomes null when the layout is destroyed. This proves that the prompt lived
                // through a real rebuild.
                const QPointer<QWidget> layout(editor()->wideLayout());
                crossing.cross();
                EXPECT_FALSE(layout) << "the layout was not built anew";
                shoot(QStringLiteral("prompt-%1").arg(n));
            });
            EXPECT_TRUE(kept) << "the prompt closed or lost its text";
            // A project's new name reaches the open project once the store has renamed it.
            const auto inEditor = [&] { return prompt.named(*container.read(currentProjectProvider)->copyWith({.scene = scene()}), show); };
            // Skipped when the prompt was lost: that failure is already recorded, and the wait
            // would run to its limit for nothing.
            if (kept) {
                EXPECT_TRUE(runUntil([&] { return inEditor() == typed; })) << "in the editor";
            }

            await(flushOpenProject(&host, container, &host));
            const ProjectPtr saved = onDisk(project->id);
            EXPECT_EQ(prompt.named(*saved, show), typed) << "on disk";
            // Exactly one item may carry the typed name. Two would mean that the answer also
            // reached an item other than the prompt's own.
            EXPECT_EQ(namesIn(*saved).count(typed), 1) << namesIn(*saved).join(", ").toStdString();
            leave(open);
        }
    }
}

TEST_F(NamePromptsAcrossRelayout, AnItemRemovedWhileItsPromptIsOpenIsNamedNothing) {
    // Keyed by the names used in prompts(). "new alignment" and "project" have no entry, since the
    // one has no item yet and the other names the open project itself, so the loop passes over
    // them.
    const std::map<std::string, std::function<void(const Show&)>> removals{
        {"output", [&](const Show& show) { controller().removeOutput(show.output); }},
        {"layer", [&](const Show& show) { controller().remove(show.layer); }},
        {"folder", [&](const Show& show) { controller().deleteGroup(show.folder); }},
        {"alignment", [&](const Show& show) { controller().deleteAlignment(show.alignment); }},
    };
    int n = 0;
    for (const Prompt& prompt : prompts()) {
        const auto removal = removals.find(prompt.name);
        if (removal == removals.end()) continue;
        SCOPED_TRACE(prompt.name);
        host.resize(1280, 700);
        const ProjectPtr project = await(store().create(QStringLiteral("Removed %1").arg(++n)));
        QFuture<void> open = openProject(home, container, project->id);
        ASSERT_TRUE(runUntil([&] { return editor() && editor()->wideLayout(); }));
        const Show show = fill();

        ScenePtr removed;
        const bool kept = answer(prompt, show, QStringLiteral("Stage"), [&] {
            removal->second(show);
            // Taken right after the removal, so whatever the crossing or the answer does to the
            // scene later shows as a difference.
            removed = scene();
            // The first crossing is the one over 900 px, which replaces the layout twice.
            ASSERT_NO_FATAL_FAILURE(crossings().front().cross());
        });
        // Removing the item must not close the prompt; the user can still press Enter, and it is
        // this answer that has to come to nothing.
        EXPECT_TRUE(kept) << "the prompt closed or lost its text";
        // Compares the pointers, so putting an equal but new scene in its place would also fail.
        EXPECT_EQ(scene(), removed) << "the answer changed the scene";
        leave(open);
    }
}

}  // namespace
}  // namespace brivon::testing
