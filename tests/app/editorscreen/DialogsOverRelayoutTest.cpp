// Dialogs opened from the editor's panels and toolbar while the window crosses between the wide
// and narrow layouts, which replace every panel and toolbar.
#include "EditorScreenSupport.h"

#include "editor/panels/LayerProperties.h"
#include "editor/panels/LayersPanel.h"
#include "editor/panels/ProjectorsButton.h"
#include "editor/panels/ProjectorsDialog.h"
#include "editor/screen/CanvasArea.h"
#include "editor/screen/CanvasToolbar.h"
#include "editor/screen/CustomResolutionDialog.h"
#include "editor/screen/EditorProjectActions.h"
#include "editor/screen/EditorScreen.h"
#include "editor/screen/ProjectButton.h"
#include "editor/screen/ResolutionMenu.h"
#include "editor/timeline/ClipDialog.h"
#include "editor/timeline/TimelineEdits.h"
#include "editor/timeline/TimelinePanel.h"
#include "export/ExportDialog.h"
#include "show/ExportingNotifier.h"
#include "widgets/ColorPickerSheet.h"
#include "widgets/SwatchGrid.h"
#include "widgets/TextPrompt.h"
#include "widgets/ValueSlider.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace brivon::testing {
namespace {

using namespace std::chrono_literals;

constexpr QSize wide(1280, 800);
constexpr QSize narrow(860, 800);

class DialogsOverRelayout : public EditorScreenFixture {
protected:
    void SetUp() override {
        project = opened();
        const ClipPtr clip = Clip::make({.id = "c", .start = 0s, .length = 4s, .paint = ColorPaint::make(0xFF00FF00)});
        loadLayers({colourLayer("a")->copyWith({.clips = std::vector<ClipPtr>{clip}})});
        container.notifier(selectionProvider).select(QStringLiteral("a"));
        host.resize(wide);
        showHost();
        page = new EditorScreen(container);
        navigator().push(page);
        drainEvents();
    }

    template <class T>
    T* inEditor() {
        T* found = page->findChild<T*>();
        EXPECT_NE(found, nullptr) << "nothing of that kind in the editor";
        return found;
    }
    CanvasToolbar* toolbar() { return page->canvasArea()->toolbar(); }

    static void press(QWidget* dialog, const QString& text) {
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == text) return button->click();
        ADD_FAILURE() << "no button " << text.toStdString();
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
    static void typeInto(QLineEdit* field, const QString& text) {
        field->setText(text);
        emit field->returnPressed();
    }

    ProjectPtr project;
    EditorScreen* page = nullptr;
};

// Each dialog opens from a widget of the editor's layout; while it is open the window crosses
// 900 px, and the layout (its opener with it) is built anew. The dialog stays open over the page,
// and its answer is still carried out where it needs only the show, or dropped with its opener.
TEST_F(DialogsOverRelayout, ADialogStaysOpenWhenTheLayoutUnderItIsReplaced) {
    struct Case {
        const char* name;
        std::function<QWidget*()> opener;
        std::function<void(QWidget* opener)> open;
        std::function<void(QDialog* dialog)> answer;
        std::function<bool()> done;
    };
    const std::vector<Case> cases{
        {"export video", [&]() -> QWidget* { return toolbar()->projectButton(); },
         [&](QWidget* opener) { editorProjectActions::exportVideo(opener, container); },
         [](QDialog* dialog) {
             EXPECT_NE(qobject_cast<ExportDialog*>(dialog), nullptr);
             dialog->reject();
         },
         [&] { return !container.read(exportingProvider); }},
        {"project name", [&]() -> QWidget* { return toolbar()->projectButton(); },
         [&](QWidget* opener) { await(editorProjectActions::rename(opener, container, project)); },
         [](QDialog* dialog) {
             ASSERT_NE(qobject_cast<TextPrompt*>(dialog), nullptr);
             dialog->findChild<QLineEdit*>()->setText("Encore");
             dialog->accept();
         },
         [&] { return container.read(currentProjectProvider)->name == "Encore"; }},
        {"custom resolution", [&]() -> QWidget* { return inEditor<ResolutionMenu>()->button(); },
         [&](QWidget*) { inEditor<ResolutionMenu>()->custom(); },
         [](QDialog* dialog) {
             auto* custom = qobject_cast<CustomResolutionDialog*>(dialog);
             ASSERT_NE(custom, nullptr);
             typeInto(custom->widthSlider()->field(), "1280");
             custom->accept();
         },
         [&] { return scene()->outputs.front()->resolution == QSizeF(1280, 1080); }},
        {"clip", [&]() -> QWidget* { return inEditor<TimelinePanel>(); },
         [&](QWidget* opener) { timelineEdits::editClip(opener, container, "a", "c"); },
         [](QDialog* dialog) {
             ASSERT_NE(qobject_cast<ClipDialog*>(dialog), nullptr);
             press(dialog, "Delete");
         },
         [&] { return layer("a")->clips.empty(); }},
        {"projectors", [&]() -> QWidget* { return inEditor<ProjectorsButton>(); },
         [&](QWidget* opener) { showProjectorsDialog(opener, container); },
         [](QDialog* dialog) {
             EXPECT_NE(qobject_cast<ProjectorsDialog*>(dialog), nullptr);
             dialog->reject();
         },
         [] { return true; }},
        // Answers whose follow-up runs on the panel that asked are dropped with it.
        {"layer menu", [&]() -> QWidget* { return inEditor<LayersPanel>(); },
         [&](QWidget* opener) { static_cast<LayersPanel*>(opener)->openLayerMenu("a"); },
         [](QDialog* dialog) { choose(dialog, "Duplicate"); },
         [&] { return scene()->mappings.size() == 1; }},
        {"layer colour", [&]() -> QWidget* { return inEditor<LayerProperties>(); },
         [&](QWidget* opener) { static_cast<LayerProperties*>(opener)->colourButton()->click(); },
         [](QDialog* dialog) {
             auto* sheet = qobject_cast<ColorPickerSheet*>(dialog);
             ASSERT_NE(sheet, nullptr);
             click(sheet->swatches(), sheet->swatches()->centreOf(0));
             sheet->useButton()->click();
         },
         [&] { return layer("a")->paint->as<ColorPaint>()->argb == 0xFF00FF00; }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        host.resize(wide);
        drainEvents();
        QWidget* opener = each.opener();
        ASSERT_NE(opener, nullptr);
        const QPointer<QWidget> openerAlive(opener);
        bool answered = false;
        onNextPopup([&](QWidget* open) {
            const QPointer<QDialog> dialog(qobject_cast<QDialog*>(open));
            ASSERT_TRUE(dialog);
            host.resize(narrow);
            drainEvents();
            EXPECT_FALSE(openerAlive) << "the layout was not built anew";
            ASSERT_TRUE(dialog) << "the dialog went with the widget that opened it";
            EXPECT_TRUE(dialog->isVisible());
            answered = true;
            each.answer(dialog);
        });
        each.open(opener);
        drainEvents();
        EXPECT_TRUE(answered);
        EXPECT_TRUE(runUntil(each.done));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

}  // namespace
}  // namespace brivon::testing
