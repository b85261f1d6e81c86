// Ctrl+V pressed on the window while the editor's text fields hold the focus, with every kind of
// clipboard: the program runs on and the field takes the clipboard's plain text.
#include "EditorScreenSupport.h"

#include "editor/canvas/MappingCanvas.h"
#include "editor/canvas/TextToolPrompt.h"
#include "editor/panels/LayerNameField.h"
#include "editor/panels/LayerProperties.h"
#include "editor/panels/TextEditor.h"
#include "editor/screen/CanvasArea.h"
#include "editor/screen/CanvasBody.h"
#include "editor/screen/EditorScreen.h"
#include "editor/screen/SidePanel.h"
#include "editor/screen/WideLayout.h"
#include "model/TextPaint.h"
#include "theme/BrivonTheme.h"

#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>

namespace brivon::testing {
namespace {

// One state of the clipboard: fill produces it and pasted is the text expected from it. An empty
// pasted means the clipboard has no text to offer, as with an image.
struct Clipboard {
    const char* name;
    std::function<void(QClipboard&)> fill;
    // What a multi-line field inserts.
    QString pasted;
};

// Closes with a word instead of a line break, so trimming the text leaves it unchanged and it can
// be compared whole.
QString longText() {
    QString text;
    for (int line = 0; line < 400; ++line) text += QStringLiteral("Line %1 of a long pasted text\n").arg(line);
    return text + QStringLiteral("end");
}

// Covers text, markup with and without a plain version, an image and nothing at all. The row with
// Windows line ends expects "\n" for "\r\n", the form in which the field hands its text back.
std::vector<Clipboard> clipboards() {
    return {
        {"empty", [](QClipboard& clipboard) { clipboard.clear(); }, {}},
        {"plain text", [](QClipboard& clipboard) { clipboard.setText(QStringLiteral("Pasted words")); }, "Pasted words"},
        {"HTML alone",
         [](QClipboard& clipboard) {
             // The clipboard takes ownership of the data in setMimeData, so it is not deleted
             // here.
             auto* data = new QMimeData;
             // There is no plain text beside the markup, so the field has to derive it: the tags
             // go and "&amp;" becomes "&".
             data->setHtml(QStringLiteral("<p>Bold <b>words</b> &amp; more</p>"));
             clipboard.setMimeData(data);
         },
         "Bold words & more"},
        {"rich text with its plain text",
         [](QClipboard& clipboard) {
             auto* data = new QMimeData;
             data->setHtml(QStringLiteral("<h1 style='color:red'>Title</h1>"));
             data->setText(QStringLiteral("Title"));
             clipboard.setMimeData(data);
         },
         "Title"},
        {"an image",
         [](QClipboard& clipboard) {
             QImage image(32, 32, QImage::Format_RGB32);
             image.fill(Qt::red);
             clipboard.setImage(image);
         },
         {}},
        {"Windows line ends", [](QClipboard& clipboard) { clipboard.setText(QStringLiteral("one\r\ntwo")); }, "one\ntwo"},
        {"a long text", [](QClipboard& clipboard) { clipboard.setText(longText()); }, longText()},
    };
}

class PasteIntoFields : public EditorScreenFixture {
protected:
    // The order matters: the window is styled, sized and active before the editor page is pushed,
    // because widgets receive the keyboard focus only in an active window. The width of 1280 gives
    // the wide layout, whose properties column the tests use.
    void SetUp() override {
        // The application's look, as the fields have it in the program.
        buildBrivonTheme().applyTo(host);
        host.resize(1280, 800);
        showHost();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host, int(hangBound.count())));
        opened();
        navigator().push(new EditorScreen(container));
        drainEvents();
    }
    // Gives null when another page is on top. The helpers below go through it without checking, so
    // they need the page that SetUp pushed.
    EditorScreen* editor() { return qobject_cast<EditorScreen*>(navigator().top()); }
    MappingCanvas* canvas() { return editor()->canvasArea()->body()->canvas(); }
    LayerProperties* column() { return editor()->wideLayout()->propertiesColumn()->findChild<LayerProperties*>(); }
    // Null while no prompt is open, which the tests also use to wait for its closing.
    TextToolPrompt* textPrompt() { return qobject_cast<TextToolPrompt*>(canvas()->textPrompt()); }

    // The text tool's prompt, opened as a user opens it: T, then a click on the canvas.
    TextToolPrompt* openTextPrompt() {
        // Sent to the window and not to a widget, so the key takes the same way through shortcuts
        // and focus as a real one.
        QTest::keyClick(host.windowHandle(), Qt::Key_T);
        drainEvents();
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, canvas()->rect().center());
        // Waits for the focus as well as for the prompt, because a paste sent earlier would go to
        // another widget. Null tells the caller that the wait ran out.
        if (!runUntil([&] { return textPrompt() && QApplication::focusWidget() == textPrompt()->field(); })) return nullptr;
        return textPrompt();
    }
    // Gives the field the keyboard with everything in it selected.
    bool focusWhole(QWidget* field) {
        // The request is repeated on each pass, since the window may not be active yet or
        // something else may take the focus in between.
        const bool focused = runUntil([&] {
            if (QApplication::focusWidget() != field) {
                field->window()->activateWindow();
                field->setFocus();
            }
            return QApplication::focusWidget() == field;
        });
        // Selecting everything makes the next paste replace the old content instead of adding to
        // it.
        QTest::keyClick(field->window()->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        drainEvents();
        return focused;
    }
    static void pressPaste(QWidget* field) {
        QTest::keyClick(field->window()->windowHandle(), Qt::Key_V, Qt::ControlModifier);
        drainEvents();
    }
    QString textOf(const QString& id) {
        // A layer whose paint is not text gives an empty string. The layer itself has to exist.
        const auto paint = std::dynamic_pointer_cast<const TextPaint>(layer(id)->paint);
        return paint ? paint->text : QString();
    }
};

TEST_F(PasteIntoFields, TheTextToolPromptCreatesWhatWasPasted) {
    for (const Clipboard& clipboard : clipboards()) {
        SCOPED_TRACE(clipboard.name);
        // Layers from earlier rows stay in the scene, so the count is compared with the one before
        // this row and not with a fixed number.
        const std::size_t layersBefore = scene()->mappings.size();
        clipboard.fill(*QGuiApplication::clipboard());
        TextToolPrompt* prompt = openTextPrompt();
        ASSERT_NE(prompt, nullptr);
        pressPaste(prompt->field());
        EXPECT_EQ(prompt->field()->toPlainText(), clipboard.pasted);
        QTest::mouseClick(prompt->createButton(), Qt::LeftButton);
        drainEvents();
        // The old prompt has to be gone before the next row opens its own, or the wait in
        // openTextPrompt() could find the old one.
        ASSERT_TRUE(runUntil([&] { return textPrompt() == nullptr; }));
        if (clipboard.pasted.isEmpty()) {
            EXPECT_EQ(scene()->mappings.size(), layersBefore) << "nothing pasted, nothing created";
            continue;
        }
        ASSERT_EQ(scene()->mappings.size(), layersBefore + 1);
        // The new layer is the last one in the scene, and its text is what was pasted without
        // white space at the ends.
        EXPECT_EQ(textOf(scene()->mappings.back()->id), clipboard.pasted.trimmed());
    }
}

TEST_F(PasteIntoFields, ThePropertiesTextAndNameTakeWhatWasPasted) {
    const QString id = controller().addBlank();
    // Starts with a text of its own, so the rows with nothing to paste have something that could
    // be lost.
    controller().setPaint(id, TextPaint::make({.text = QStringLiteral("Words")}));
    container.notifier(selectionProvider).select(id);
    drainEvents();
    for (const Clipboard& clipboard : clipboards()) {
        SCOPED_TRACE(clipboard.name);
        const QString textBefore = textOf(id);
        clipboard.fill(*QGuiApplication::clipboard());
        QPlainTextEdit* text = column()->textEditor()->textField();
        ASSERT_TRUE(focusWhole(text));
        pressPaste(text);
        // With nothing to paste the selected text has to stay: the paste must not delete the
        // selection first.
        EXPECT_EQ(textOf(id), clipboard.pasted.isEmpty() ? textBefore : clipboard.pasted);

        // A one-line field takes the clipboard's text as Qt gives it, and never ends the program.
        QLineEdit* name = column()->nameField()->field();
        ASSERT_TRUE(focusWhole(name));
        pressPaste(name);
        // Compared as a std::string because two char pointers would compare addresses. Only this
        // row has its result checked, as a one-line field may treat line breaks differently.
        if (clipboard.name == std::string("plain text")) {
            EXPECT_EQ(name->text(), clipboard.pasted);
        }
        QTest::keyClick(name->window()->windowHandle(), Qt::Key_Escape);
        drainEvents();
    }
}

}  // namespace
}  // namespace brivon::testing
