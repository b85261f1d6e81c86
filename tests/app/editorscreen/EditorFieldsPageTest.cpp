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
#include "editor/screen/CanvasArea.h"
#include "editor/screen/CanvasBody.h"
#include "editor/screen/EditorProjectActions.h"
#include "editor/screen/EditorScreen.h"
#include "editor/screen/SidePanel.h"
#include "editor/screen/WideLayout.h"
#include "home/EditorSession.h"
#include "home/OpenProject.h"
#include "editor/panels/TextEditor.h"
#include "l10n/L10n.h"
#include "model/TextPaint.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>

#include <QScreen>

#include <functional>

namespace brivon::testing {
namespace {

class EditorFieldsPageTest : public EditorScreenFixture {
protected:
    EditorScreen* editor() { return qobject_cast<EditorScreen*>(navigator().top()); }
    LayerProperties* column() { return editor()->wideLayout()->propertiesColumn()->findChild<LayerProperties*>(); }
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
    struct Way {
        const char* name;
        std::function<void(QFuture<void>& open)> close;
    };
    const std::vector<Way> ways{
        // What the window's closing (and SIGTERM) asks of the app before it quits.
        {"closing the window", [&](QFuture<void>&) { await(flushOpenProject(&host, container, &host)); }},
        {"leaving the editor", [&](QFuture<void>& open) {
             editor()->canvasArea()->toolbar()->backButton()->click();
             await(open);
         }},
        {"opening another project", [&](QFuture<void>&) {
             onNextPopup([](QWidget* dialog) { QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection); });
             // Cancelled in its file dialog: the writes that came before it are what counts.
             const QFuture<void> opening = editorProjectActions::openProjectFile(editor(), container);
             ASSERT_TRUE(runUntil([&] { return opening.isFinished(); }));
         }},
    };
    int n = 0;
    for (const Field& field : fields) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(field.name) + ", " + way.name);
            const ProjectPtr show = await(store().create(QStringLiteral("Show %1").arg(++n)));
            QFuture<void> open = openProject(home, container, show->id);
            ASSERT_TRUE(runUntil([&] { return editor() && editor()->wideLayout(); }));
            const QString id = controller().addBlank();
            container.notifier(selectionProvider).select(id);
            await(current().flush());
            drainEvents();
            QLineEdit* typedInto = field.field(column());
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
            ASSERT_FALSE(field.kept(*layer(id))) << "typed, not yet confirmed";

            way.close(open);
            const ProjectPtr saved = onDisk(show->id);
            ASSERT_EQ(saved->scene->mappings.size(), 1u);
            EXPECT_TRUE(field.kept(*saved->scene->mappings.front()));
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
    const std::vector<QWidget*> chain =
        editor()->wideLayout()->propertiesColumn()->findChild<PropertiesPanel*>()->tabOrder()->chain();
    ASSERT_GT(chain.size(), 10u);

    chain.back()->setFocus(Qt::TabFocusReason);
    drainEvents();
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), canvas) << "past the last control";
    press(Qt::Key_Tab);
    EXPECT_EQ(container.read(focusedVertexProvider), std::optional<int>(0)) << "the vertex walk on the canvas";

    column()->nameField()->field()->setFocus();
    drainEvents();
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), chain[1]);
    EXPECT_EQ(container.read(focusedVertexProvider), std::optional<int>(0)) << "Tab in the column walks no vertex";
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
                 const auto text = std::dynamic_pointer_cast<const TextPaint>(layer.paint);
                 return text ? text->text : QString();
             },
             true},
        };
    }

    void SetUp() override {
        host.resize(wide);
        showHost();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host, int(hangBound.count())));
    }

    // A new project opened in the editor, with a text layer selected; gives the layer's id.
    QString openWithTextLayer(QFuture<void>& open, const ProjectPtr& show) {
        open = openProject(home, container, show->id);
        if (!runUntil([&] { return editor() && editor()->canvasArea(); })) return {};
        const QString id = controller().addBlank();
        controller().setPaint(id, TextPaint::make({.text = QStringLiteral("Words")}));
        container.notifier(selectionProvider).select(id);
        await(current().flush());
        drainEvents();
        return id;
    }
    // Typed as a user types, over what the field held, and not confirmed.
    static void type(QWidget* field, const QString& text) {
        ASSERT_TRUE(runUntil([&] {
            if (QApplication::focusWidget() != field) {
                field->window()->activateWindow();
                field->setFocus();
            }
            return QApplication::focusWidget() == field;
        }));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        drainEvents();
    }
    static QString textIn(const QWidget* field) {
        if (const auto* line = qobject_cast<const QLineEdit*>(field)) return line->text();
        return qobject_cast<const QPlainTextEdit*>(field)->toPlainText();
    }
    // Saved as the window's closing (and SIGTERM) saves before the app quits; gives what is on disk.
    QuadMappingPtr savedLayer(const ProjectPtr& show) {
        await(flushOpenProject(&host, container, &host));
        const ProjectPtr saved = onDisk(show->id);
        return saved->scene->mappings.size() == 1 ? saved->scene->mappings.front() : nullptr;
    }
    void leave(QFuture<void>& open) {
        navigator().pop();
        await(open);
    }
};

TEST_F(FieldsAcrossRelayout, AValueTypedAndNotConfirmedIsKeptWhenThePageIsLaidOutAnew) {
    // BRIVON_SCREENSHOTS=<folder> keeps the window after each relayout and once wide again.
    const auto shoot = [&](const QString& name) {
        if (const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOTS"); !folder.isEmpty()) {
            runUntil([] { return false; }, std::chrono::milliseconds(300));
            host.screen()->grabWindow(host.winId()).save(QStringLiteral("%1/%2.png").arg(folder, name));
        }
    };
    const auto language = container.read(l10nProvider);
    struct Relayout {
        const char* name;
        QSize from;
        std::function<void()> make;
        // Back to a wide layout, where the properties column shows the field again.
        std::function<void()> back;
    };
    const auto anotherWideLayout = [&](const std::function<void()>& change) {
        const WideLayout* before = editor()->wideLayout();
        change();
        ASSERT_TRUE(runUntil([&] { return editor()->wideLayout() && editor()->wideLayout() != before; }));
    };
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
    int n = 0;
    for (const Field& field : fields()) {
        for (const Relayout& relayout : relayouts) {
            SCOPED_TRACE(std::string(field.name) + ", " + relayout.name);
            host.resize(relayout.from);
            const ProjectPtr show = await(store().create(QStringLiteral("Show %1").arg(++n)));
            QFuture<void> open;
            const QString id = openWithTextLayer(open, show);
            ASSERT_FALSE(id.isEmpty()) << "the editor did not open";
            ASSERT_TRUE(editor()->wideLayout());
            ASSERT_NO_FATAL_FAILURE(type(field.field(column()), field.typed));
            ASSERT_EQ(field.stored(*layer(id)) == field.typed, field.storedWhileTyping) << "typed, not confirmed";

            ASSERT_NO_FATAL_FAILURE(relayout.make());
            shoot(QStringLiteral("relayout-%1-after").arg(n));
            EXPECT_EQ(field.stored(*layer(id)), field.typed) << "in the scene";
            const QuadMappingPtr saved = savedLayer(show);
            ASSERT_TRUE(saved);
            EXPECT_EQ(field.stored(*saved), field.typed) << "on disk";
            ASSERT_NO_FATAL_FAILURE(relayout.back());
            shoot(QStringLiteral("relayout-%1-back").arg(n));
            EXPECT_EQ(textIn(field.field(column())), field.typed) << "in the new column";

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
        bool stayedOpen = false;
        onNextPopup([&](QWidget* sheet) {
            // Closed by the user once the column is there (or when a check fails, so that the test goes on).
            const auto close = qScopeGuard([sheet = QPointer<QDialog>(qobject_cast<QDialog*>(sheet))] {
                if (sheet) sheet->reject();
            });
            ASSERT_NO_FATAL_FAILURE(type(field.field(sheet->findChild<LayerProperties*>()), field.typed));
            ASSERT_EQ(field.stored(*layer(id)) == field.typed, field.storedWhileTyping) << "typed, not confirmed";
            host.resize(wide);
            ASSERT_TRUE(runUntil([&] { return editor()->wideLayout(); }));
            stayedOpen = sheet->isVisible();
        });
        editor()->openProperties();
        EXPECT_TRUE(stayedOpen) << "the sheet over the wide page";
        drainEvents();
        EXPECT_EQ(field.stored(*layer(id)), field.typed) << "in the scene";
        const QuadMappingPtr saved = savedLayer(show);
        ASSERT_TRUE(saved);
        EXPECT_EQ(field.stored(*saved), field.typed) << "on disk";
        leave(open);
    }
}

}  // namespace
}  // namespace brivon::testing
