// Dialogs opened from the editor's panels and toolbar while the window crosses between the wide
// and narrow layouts, which replace every panel and toolbar.
#include "EditorScreenSupport.h"
#include "MakeMedia.h"
#include "../platform/LiveInputHost.h"

#include "editor/panels/AddLayerSheet.h"
#include "editor/panels/ContentSection.h"
#include "editor/panels/LayerProperties.h"
#include "editor/panels/LayersPanel.h"
#include "editor/panels/LiveInputDialog.h"
#include "editor/panels/ProjectorsButton.h"
#include "editor/panels/ProjectorsDialog.h"
#include "editor/pickers/AddAudioSheet.h"
#include "editor/pickers/ContentPicker.h"
#include "editor/reference/QuadPickerDialog.h"
#include "editor/reference/ReferencePhotoActions.h"
#include "editor/screen/CanvasArea.h"
#include "editor/screen/CanvasToolbar.h"
#include "editor/screen/CustomResolutionDialog.h"
#include "editor/screen/EditorProjectActions.h"
#include "editor/screen/EditorScreen.h"
#include "editor/screen/ProjectButton.h"
#include "editor/screen/ResolutionMenu.h"
#include "editor/timeline/ClipDialog.h"
#include "editor/timeline/RangeEditor.h"
#include "editor/timeline/RangeEditorDialog.h"
#include "editor/timeline/TimelineEdits.h"
#include "editor/timeline/TimelinePanel.h"
#include "export/ExportDialog.h"
#include "home/ProjectFileType.h"
#include "platform/HostMessenger.h"
#include "show/ExportingNotifier.h"
#include "show/TimelineEditor.h"
#include "widgets/ColorPickerSheet.h"
#include "widgets/SwatchGrid.h"
#include "widgets/TextPrompt.h"
#include "widgets/ValueSlider.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace brivon::testing {
namespace {

using namespace std::chrono_literals;

// The two widths lie on either side of the 900 px limit; the height is the same, so a change of
// layout comes from the width alone.
constexpr QSize wide(1280, 800);
constexpr QSize narrow(860, 800);

// A colour layer with a colour clip and a video clip, a video layer without clips, a file track
// and a live-input track whose host lists a device, and a reference photo.
class DialogsOverRelayout : protected LiveInputHost, public EditorScreenFixture {
protected:
    // Base classes are constructed in the order they are declared, so LiveInputHost is ready
    // before this argument list is evaluated. The override must be passed here because the
    // container gets it when the fixture is built.
    DialogsOverRelayout() : EditorScreenFixture({hostMessengerProvider.overrideWithValue(engine.appMessenger())}) {}

    // The order matters: the project is opened before its library folder is filled and the scene
    // loaded, and the selection and window size are set before the page is built, so that it
    // starts in the wide layout with layer "a" in its properties panel.
    void SetUp() override {
        project = opened();
        // A real 6 s video, because the range dialogs in the cases below wait until the length of
        // the media is known.
        makeMedia(root.path() + "/library/clip.mp4",
                  {"-f", "lavfi", "-i", "testsrc=size=64x36:rate=10:duration=6", "-c:v", "mpeg4"});
        writePicture(root.path() + "/library/ref.png");
        const auto video = VideoPaint::make("library/clip.mp4");
        // The clips follow each other, 0 to 4 s and 4 to 8 s. Clip "v" is given no media duration,
        // which is how the "clip range" case can tell that its answer arrived.
        const std::vector<ClipPtr> clips{
            Clip::make({.id = "c", .start = 0s, .length = 4s, .paint = ColorPaint::make(0xFF00FF00)}),
            Clip::make({.id = "v", .start = 4s, .length = 4s, .paint = video})};
        // "t" is the track that gets removed and "in" the one that gets renamed, so the two cases
        // do not disturb each other.
        const std::vector<AudioTrackPtr> tracks{
            AudioTrack::make({.id = "t", .name = "Music"}),
            AudioTrack::make({.id = "in",
                              .name = "Mic",
                              .input = AudioTrackInput{.device = "usb", .deviceName = "USB", .channels = {0, 1}}})};
        controller().load(Scene::defaultScene()->copyWith(
            {.mappings = std::vector<QuadMappingPtr>{colourLayer("a")->copyWith({.clips = clips}),
                                                     colourLayer("b")->copyWith({.paint = video})},
             .audioTracks = tracks}));
        // The corners are inset by a tenth of the photo, so choosing the whole photo in the
        // calibration dialog makes a visible difference.
        controller().setReference(ReferencePhoto{
            .path = "library/ref.png", .quad = {QPointF(0.1, 0.1), QPointF(0.9, 0.1), QPointF(0.9, 0.9), QPointF(0.1, 0.9)}});
        // The properties panel shows the selected layer; the widgets looked up in it later depend
        // on this.
        container.notifier(selectionProvider).select(QStringLiteral("a"));
        host.resize(wide);
        showHost();
        page = new EditorScreen(container);
        navigator().push(page);
        drainEvents();
    }

    // Searches the page anew on each call, because a relayout destroys the panels and a pointer
    // kept from before would dangle. A missing widget is recorded as a failure and null is
    // returned, so the caller still has to check.
    template <class T>
    T* inEditor() {
        T* found = page->findChild<T*>();
        EXPECT_NE(found, nullptr) << "nothing of that kind in the editor";
        return found;
    }
    CanvasToolbar* toolbar() { return page->canvasArea()->toolbar(); }
    TimelineEditor& timeline() { return *container.read(timelineEditorProvider); }

    // Clicks the first button whose text matches exactly. If there is none, the failure is
    // recorded and Escape closes the dialog, since an open modal dialog would keep the test from
    // going on.
    static void press(QWidget* dialog, const QString& text) {
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == text) return button->click();
        ADD_FAILURE() << "no button " << text.toStdString();
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
    static void typeInto(QLineEdit* field, const QString& text) {
        // Setting the text from code does not count as an edit by the user and does not send
        // returnPressed, so the signal is emitted by hand to make the field take the value.
        field->setText(text);
        emit field->returnPressed();
    }

    ProjectPtr project;
    EditorScreen* page = nullptr;
};

// Each dialog opens from a widget of the editor's layout; while it is open the window crosses
// 900 px, and the layout (its opener with it) is built anew. A dialog whose answer needs only the
// show stays open over the page, and its answer is carried out; one whose follow-up runs on the
// widget that asked closes with it, and nothing is applied.
TEST_F(DialogsOverRelayout, AnAnswerIsCarriedOutOrItsDialogClosesWhenTheLayoutIsReplaced) {
    enum class Outcome { carriedOut, dropped };
    // Widgets are given as functions, not pointers, because the layout is rebuilt between cases.
    // The loop calls opener and open with the wide layout, answer while the dialog is open over
    // the narrow one, and applied after the dialog has closed.
    struct Case {
        const char* name;
        Outcome outcome;
        std::function<QWidget*()> opener;
        std::function<void(QWidget* opener)> open;
        std::function<void(QDialog* dialog)> answer;
        // Whether the answer is in the project, against the scene before the dialog opened.
        std::function<bool(const ScenePtr& before)> applied;
    };
    // Written without an extension; the check looks for the name with the project extension added.
    const QString exported = root.path() + "/Exported";
    // The cases run in this order on one scene and see each other's changes: "clip" deletes "c",
    // and "clip range" then works on "v". Checks for added items therefore compare with the scene
    // taken just before the case, not with fixed counts.
    const std::vector<Case> cases{
        {"export video", Outcome::carriedOut, [&]() -> QWidget* { return toolbar()->projectButton(); },
         [&](QWidget* opener) { editorProjectActions::exportVideo(opener, container); },
         [](QDialog* dialog) {
             // EXPECT and not ASSERT, so that the dialog is still rejected if it is of another
             // kind. Rejecting starts no export, and the check is that none is running.
             EXPECT_NE(qobject_cast<ExportDialog*>(dialog), nullptr);
             dialog->reject();
         },
         [&](const ScenePtr&) { return !container.read(exportingProvider); }},
        {"project name", Outcome::carriedOut, [&]() -> QWidget* { return toolbar()->projectButton(); },
         [&](QWidget* opener) { await(editorProjectActions::rename(opener, container, project)); },
         [](QDialog* dialog) {
             ASSERT_NE(qobject_cast<TextPrompt*>(dialog), nullptr);
             dialog->findChild<QLineEdit*>()->setText("Encore");
             dialog->accept();
         },
         [&](const ScenePtr&) { return container.read(currentProjectProvider)->name == "Encore"; }},
        {"project file", Outcome::carriedOut, [&]() -> QWidget* { return toolbar()->projectButton(); },
         [&](QWidget* opener) { await(editorProjectActions::exportProject(opener, container)); },
         [&](QDialog* dialog) {
             auto* files = qobject_cast<QFileDialog*>(dialog);
             ASSERT_NE(files, nullptr);
             // The suggested name is in the focused field, which selectFile() leaves alone.
             files->setDirectory(QFileInfo(exported).path());
             files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QFileInfo(exported).fileName());
             // QFileDialog::accept() is protected, so it is called by name through the
             // meta-object.
             QMetaObject::invokeMethod(files, "accept");
         },
         [&](const ScenePtr&) { return QFileInfo::exists(projectFileType::withExtension(exported)); }},
        {"custom resolution", Outcome::carriedOut, [&]() -> QWidget* { return inEditor<ResolutionMenu>()->button(); },
         [&](QWidget*) { inEditor<ResolutionMenu>()->custom(); },
         [](QDialog* dialog) {
             auto* custom = qobject_cast<CustomResolutionDialog*>(dialog);
             ASSERT_NE(custom, nullptr);
             // The height is left alone, which is why the expected resolution keeps 1080: 1280 ×
             // 1080.
             typeInto(custom->widthSlider()->field(), "1280");
             custom->accept();
         },
         [&](const ScenePtr&) { return scene()->outputs.front()->resolution == QSizeF(1280, 1080); }},
        {"calibration", Outcome::carriedOut, [&]() -> QWidget* { return toolbar()->referenceButton(); },
         [&](QWidget* opener) { showCalibrationDialog(opener, container); },
         [](QDialog* dialog) {
             auto* picker = qobject_cast<QuadPickerDialog*>(dialog);
             ASSERT_NE(picker, nullptr);
             // Goes back to the quad a default ReferencePhoto has, which is what the check
             // compares with.
             picker->useWholePhoto();
             picker->applyButton()->click();
         },
         [&](const ScenePtr&) { return scene()->outputs.front()->reference->quad == ReferencePhoto().quad; }},
        {"projectors", Outcome::carriedOut, [&]() -> QWidget* { return inEditor<ProjectorsButton>(); },
         [&](QWidget* opener) { showProjectorsDialog(opener, container); },
         [](QDialog* dialog) {
             EXPECT_NE(qobject_cast<ProjectorsDialog*>(dialog), nullptr);
             // This dialog is closed without an answer. The case tests just that it survives the
             // new layout, so its check is constantly true.
             dialog->reject();
         },
         [](const ScenePtr&) { return true; }},
        {"clip", Outcome::carriedOut, [&]() -> QWidget* { return inEditor<TimelinePanel>(); },
         [&](QWidget* opener) { timelineEdits::editClip(opener, container, "a", "c"); },
         [](QDialog* dialog) {
             ASSERT_NE(qobject_cast<ClipDialog*>(dialog), nullptr);
             press(dialog, "Delete");
         },
         [&](const ScenePtr&) { return !timeline().findClip("c"); }},
        {"clip range", Outcome::carriedOut, [&]() -> QWidget* { return inEditor<TimelinePanel>(); },
         [&](QWidget* opener) { editClipRange(opener, container, "v"); },
         [](QDialog* dialog) {
             auto* range = qobject_cast<RangeEditorDialog*>(dialog);
             ASSERT_NE(range, nullptr);
             // The length of the media arrives later than the dialog. Apply is pressed once it is
             // known, because the check asks for a media duration on the clip.
             ASSERT_TRUE(runUntil([&] { return range->selection().total().has_value(); }));
             press(dialog, "Apply");
         },
         [&](const ScenePtr&) { return timeline().findClip("v")->clip->mediaDuration.has_value(); }},
        {"layer range", Outcome::carriedOut,
         [&]() -> QWidget* {
             // The loop has selected "a"; this case needs "b", the video layer. Events are drained
             // before the lookup so that the section found is the one showing "b". That layer
             // starts without clips, so a clip on it means the range was applied.
             container.notifier(selectionProvider).select(QStringLiteral("b"));
             drainEvents();
             return inEditor<ContentSection>();
         },
         [&](QWidget* opener) { static_cast<ContentSection*>(opener)->rangeButton()->click(); },
         [](QDialog* dialog) {
             auto* range = qobject_cast<RangeEditorDialog*>(dialog);
             ASSERT_NE(range, nullptr);
             ASSERT_TRUE(runUntil([&] { return range->selection().total().has_value(); }));
             press(dialog, "Apply");
         },
         [&](const ScenePtr&) { return !layer("b")->clips.empty(); }},
        {"live input", Outcome::carriedOut, [&]() -> QWidget* { return inEditor<TimelinePanel>(); },
         [&](QWidget* opener) { timelineEdits::editLiveInput(opener, container, "in"); },
         [](QDialog* dialog) {
             auto* live = qobject_cast<LiveInputDialog*>(dialog);
             ASSERT_NE(live, nullptr);
             live->nameField()->setText("Deck B");
             live->confirmButton()->click();
         },
         [&](const ScenePtr&) { return scene()->audioTrackById("in")->name == "Deck B"; }},
        {"track removal", Outcome::carriedOut, [&]() -> QWidget* { return inEditor<TimelinePanel>(); },
         [&](QWidget* opener) { timelineEdits::removeRow(opener, container, {.track = scene()->audioTrackById("t")}); },
         [](QDialog* dialog) { choose(dialog, "Remove track"); },
         [&](const ScenePtr&) { return !scene()->audioTrackById("t"); }},
        {"add audio", Outcome::carriedOut, [&]() -> QWidget* { return inEditor<TimelinePanel>(); },
         [&](QWidget* opener) { showAddAudioSheet(opener, container); },
         [](QDialog* dialog) { choose(dialog, "Empty track"); },
         [&](const ScenePtr& before) { return scene()->audioTracks.size() == before->audioTracks.size() + 1; }},
        {"add layer", Outcome::carriedOut, [&]() -> QWidget* { return inEditor<LayersPanel>(); },
         [&](QWidget* opener) { showAddLayerSheet(opener, container); },
         [](QDialog* dialog) { choose(dialog, "Blank layer"); },
         [&](const ScenePtr& before) { return scene()->mappings.size() == before->mappings.size() + 1; }},
        // Answers whose follow-up runs on the panel that asked go with it.
        {"layer menu", Outcome::dropped, [&]() -> QWidget* { return inEditor<LayersPanel>(); },
         [&](QWidget* opener) { static_cast<LayersPanel*>(opener)->openLayerMenu("a"); },
         [](QDialog* dialog) { choose(dialog, "Duplicate"); },
         [&](const ScenePtr& before) { return scene()->mappings.size() > before->mappings.size(); }},
        {"layer colour", Outcome::dropped, [&]() -> QWidget* { return inEditor<LayerProperties>(); },
         [&](QWidget* opener) { static_cast<LayerProperties*>(opener)->colourButton()->click(); },
         [](QDialog* dialog) {
             auto* sheet = qobject_cast<ColorPickerSheet*>(dialog);
             ASSERT_NE(sheet, nullptr);
             // Takes the first swatch. Should this answer get through, the layer's colour would
             // differ from 0xFF00FF00 and the check below would report it.
             click(sheet->swatches(), sheet->swatches()->centreOf(0));
             sheet->useButton()->click();
         },
         [&](const ScenePtr&) { return layer("a")->paint->as<ColorPaint>()->argb != 0xFF00FF00; }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The previous case left the window narrow and may have left "b" selected, so both are put
        // back before the opener is looked up.
        container.notifier(selectionProvider).select(QStringLiteral("a"));
        host.resize(wide);
        drainEvents();
        QWidget* opener = each.opener();
        ASSERT_NE(opener, nullptr);
        // Turns null when the widget is destroyed, which proves that the layout really was
        // replaced and not merely hidden.
        const QPointer<QWidget> openerAlive(opener);
        const ScenePtr before = scene();
        bool answered = false;
        // Registered before the dialog is opened, because opening may not return until the dialog
        // has closed. Everything up to the answer happens inside this handler.
        onNextPopup([&](QWidget* open) {
            const QPointer<QDialog> dialog(qobject_cast<QDialog*>(open));
            ASSERT_TRUE(dialog);
            host.resize(narrow);
            drainEvents();
            EXPECT_FALSE(openerAlive) << "the layout was not built anew";
            // The dialog is checked again after the relayout: one that closed with its opener may
            // be hidden or already deleted.
            const bool shown = dialog && dialog->isVisible();
            // Set before the assertions below, so a dialog that never appeared can be told from
            // one that gave a wrong result.
            answered = true;
            if (each.outcome == Outcome::carriedOut) {
                ASSERT_TRUE(shown) << "the dialog went with the widget that opened it";
                each.answer(dialog);
            } else if (shown) {
                ADD_FAILURE() << "the dialog stayed open without the widget that opened it";
                // Answered even though the case has failed, so that no modal dialog is left in the
                // way of the cases after it.
                each.answer(dialog);
            }
        });
        each.open(opener);
        drainEvents();
        EXPECT_TRUE(answered);
        // A carried-out answer may take some turns of the event loop, so it is polled for. A
        // dropped one is checked once, after the events have been drained.
        if (each.outcome == Outcome::carriedOut)
            EXPECT_TRUE(runUntil([&] { return each.applied(before); })) << "the answer was not carried out";
        else
            EXPECT_FALSE(each.applied(before)) << "the answer reached the project without its panel";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// The content picker of the properties panel, with the colour sheet open over it: both close
// when the panel goes, and the layer keeps its paint.
TEST_F(DialogsOverRelayout, ADialogOpenOverOneThatClosesWithItsOpenerClosesToo) {
    const QPointer<QWidget> section(inEditor<ContentSection>());
    ASSERT_TRUE(section);
    const PaintSourcePtr paint = layer("a")->paint;
    QPointer<QDialog> picker;
    QPointer<QDialog> sheet;
    bool covered = false;
    // The handlers are nested in the order the dialogs open: the inner one must be registered
    // before the click that opens the colour sheet, and it runs while both dialogs are open.
    onNextPopup([&](QWidget* open) {
        picker = qobject_cast<ContentPicker*>(open);
        ASSERT_TRUE(picker);
        onNextPopup([&](QWidget* over) {
            sheet = qobject_cast<ColorPickerSheet*>(over);
            ASSERT_TRUE(sheet);
            covered = true;
            host.resize(narrow);
            drainEvents();
            EXPECT_FALSE(section) << "the layout was not built anew";
            // From the top down, the sheet before the picker beneath it. A dialog that is gone or
            // hidden is the expected result and is skipped; one still open is reported and then
            // closed, so the test can end.
            for (QDialog* dialog : {sheet.data(), picker.data()}) {
                if (!dialog || !dialog->isVisible()) continue;
                ADD_FAILURE() << qPrintable(dialog->metaObject()->className()) << " stayed open";
                dialog->reject();
            }
        });
        qobject_cast<QAbstractButton*>(static_cast<ContentPicker*>(open)->colorButton())->click();
    });
    static_cast<ContentSection*>(section.data())->fillButton()->click();
    drainEvents();
    // Shows that the inner handler ran; without it the checks below would also pass if no colour
    // sheet had opened.
    EXPECT_TRUE(covered);
    // Compares the pointers, so even a new paint with the same colour would fail.
    EXPECT_EQ(layer("a")->paint, paint);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace brivon::testing
