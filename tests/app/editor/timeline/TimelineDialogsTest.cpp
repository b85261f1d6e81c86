/*
 * Opens the timeline's dialogs and menus through the edit functions and checks what they write
 * into the scene and the undo history. Each opening blocks until the dialog closes, so a test
 * first registers with onNextPopup() what to do in it, then opens it, and reads the scene
 * afterwards. The first fixture loads one layer clip, one audio clip on a track and one marker;
 * the second works over a media root and replaces a clip's content with real files.
 */
#include "TimelineTestSupport.h"
#include "MakeMedia.h"
#include "PickerTestSupport.h"

#include "widgets/ListRow.h"
#include "widgets/ToggleSwitch.h"
#include "editor/timeline/ClipDialog.h"
#include "editor/timeline/TimelineEdits.h"

#include <QFileDialog>
#include <QLabel>
#include <QSlider>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;
namespace edits = brivon::timelineEdits;

namespace {

const auto video = VideoPaint::make("library/v.mp4");

// The times and levels are deliberately uneven, such as 4567 ms and 0.333: a dialog that wrote
// back what its rounded fields show would change them.
ClipPtr videoClip() {
    return Clip::make({.id = "c",
                       .start = 12340ms,
                       .length = 4567ms,
                       .paint = video,
                       .opacity = 0.333,
                       .fadeIn = 1250ms,
                       .fadeOut = 333ms,
                       .trimStart = 1234ms,
                       .speed = 1.0,
                       .mediaDuration = 20s,
                       .volume = 0.777});
}

// The ids here and in the clip and marker are the ones by which the tests open the dialogs.
AudioTrackPtr audioTrack() {
    return AudioTrack::make({.id = "t",
                             .name = "Drums",
                             .clips = {AudioClip::make({.id = "ac",
                                                        .start = 12340ms,
                                                        .length = 1250ms,
                                                        .path = "library/a.wav",
                                                        .trimStart = 10ms,
                                                        .volume = 0.333,
                                                        .fadeIn = 123ms,
                                                        .fadeOut = 45ms})},
                             .volume = 0.333});
}

MarkerPtr marker() {
    return Marker::make({.id = "m", .name = "Verse", .time = 12340ms});
}

class Dialogs : public TimelineFixture {
protected:
    Dialogs() {
        loadScene({colourLayer("a")->copyWith({.clips = std::vector<ClipPtr>{videoClip()}})}, {audioTrack()}, {marker()});
        showHost();
    }
    // Opens every dialog in turn and presses one of its buttons, doing `meanwhile` first.
    void runEach(const QString& button, const std::function<void(QWidget*)>& meanwhile = {}) {
        // The order matters for Delete: the audio clip goes before its track, which could not be
        // found again afterwards. The track must also stay last, because its button is chosen by
        // index 3.
        const std::function<void()> open[] = {
            [&] { edits::editClip(&host, container, "a", "c"); },
            [&] { edits::editAudioClip(&host, container, "t", "ac"); },
            [&] { edits::editMarker(&host, container, "m"); },
            [&] { edits::editAudioTrack(&host, container, "t"); },
        };
        for (const auto& show : open) {
            // The loop variable is a reference, so comparing addresses identifies the entry.
            const bool track = &show == &open[3];
            // Registered before show(), which returns only once the dialog has closed. That is
            // also why the lambda may hold track and show by reference.
            onNextPopup([&](QWidget* dialog) {
                if (meanwhile) meanwhile(dialog);
                pressButton(dialog, track && button == "Delete" ? QStringLiteral("Remove track") : button);
            });
            show();
        }
    }
};

}  // namespace

TEST_F(Dialogs, SavedUntouchedTheyChangeNothing) {
    const std::string before = json();
    // The local variable hides the method of the same name, hence this->.
    const History history = this->history();
    runEach("Save");
    EXPECT_EQ(json(), before);
    // Equal JSON alone would not reveal a Save that writes the same values again and adds an undo
    // step; the history does.
    EXPECT_EQ(this->history(), history);
    runEach("Cancel");
    EXPECT_EQ(json(), before);
    // Escape, as a press outside, closes without a change.
    onNextPopup([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    edits::editClip(&host, container, "a", "c");
    EXPECT_EQ(json(), before);
    EXPECT_EQ(this->history(), history);
}

TEST_F(Dialogs, ASaveKeepsWhatChangedMeanwhileAndWritesOnlyItsFields) {
    // While each dialog is open, the track gets a clip, the marker a new name and the layer clip a
    // new start from elsewhere; each dialog changes one field of its own.
    onNextPopup([&](QWidget* dialog) {
        // The edit goes to the scene while the dialog still holds the track as it was on opening.
        // Writing that whole copy back would lose the new clip.
        editor().addAudioClip("t", 2s, "new", "library/b.wav", 30s);
        // The slider counts in thousandths: 500 becomes a volume of 0.5.
        dialog->findChildren<QSlider*>().front()->setValue(500);
        pressButton(dialog, "Save");
    });
    edits::editAudioTrack(&host, container, "t");
    // Fetched again after the dialog, since an edit replaces the track in the scene instead of
    // changing it in place.
    AudioTrackPtr track = scene()->audioTrackById("t");
    EXPECT_EQ(track->clips.size(), 2u);
    EXPECT_DOUBLE_EQ(track->volume, 0.5);
    EXPECT_EQ(track->name, "Drums");

    onNextPopup([&](QWidget* dialog) {
        // The name field still shows Verse and was not touched, so Save must write the time alone
        // and leave Chorus.
        editor().updateMarker(marker()->copyWith({.name = QStringLiteral("Chorus")}));
        fieldNamed(dialog, "Time (s)")->setText("20");
        pressButton(dialog, "Save");
    });
    edits::editMarker(&host, container, "m");
    ASSERT_EQ(scene()->markers.size(), 1u);
    EXPECT_EQ(scene()->markers.front()->name, "Chorus");
    EXPECT_EQ(scene()->markers.front()->time, 20s);

    onNextPopup([&](QWidget* dialog) {
        // Moves by an offset: 12340 ms plus 1 s gives the 13340 ms expected below, which the
        // untouched start field must not set back.
        editor().moveClip("a", "c", 1s);
        typeInto(dialog, "Fade out", "2");
        pressButton(dialog, "Save");
    });
    edits::editClip(&host, container, "a", "c");
    const ClipPtr clip = layer("a")->clips.front();
    EXPECT_EQ(clip->start, 13340ms);
    EXPECT_EQ(clip->fadeOut, 2s);
    // Compared exactly: a value rounded to whole percent would come back as 0.33.
    EXPECT_DOUBLE_EQ(clip->opacity, 0.333);

    // A target that went away while its dialog was open is left alone.
    onNextPopup([&](QWidget* dialog) {
        // Save must neither bring the marker back nor fail on the missing id.
        editor().removeMarker("m");
        fieldNamed(dialog, "Name")->setText("Gone");
        pressButton(dialog, "Save");
    });
    edits::editMarker(&host, container, "m");
    EXPECT_TRUE(scene()->markers.empty());
}

TEST_F(Dialogs, TypedValuesOutOfRangeAreClampedAtSave) {
    onNextPopup([&](QWidget* dialog) {
        // Each value breaks a different limit: speed stops at 8, opacity is typed in percent and
        // stops at 100, the start cannot go below 0, the fade in stops at the clip's length and
        // the trim at the 20 s of the media. Text that is not a number leaves the old volume of
        // 0.777.
        typeInto(dialog, "Speed", "10");
        typeInto(dialog, "Opacity", "150");
        typeInto(dialog, "Start", "-5");
        typeInto(dialog, "Fade in", "99");
        typeInto(dialog, "Start trim", "50");
        typeInto(dialog, "Video volume", "abc");
        pressButton(dialog, "Save");
    });
    edits::editClip(&host, container, "a", "c");
    ClipPtr clip = layer("a")->clips.front();
    EXPECT_DOUBLE_EQ(clip->speed, 8.0);
    EXPECT_DOUBLE_EQ(clip->opacity, 1.0);
    EXPECT_EQ(clip->start, 0s);
    // Compared with the length as saved, because that is what limits the fade.
    EXPECT_EQ(clip->fadeIn, clip->length);
    EXPECT_EQ(clip->trimStart, 20s);
    EXPECT_DOUBLE_EQ(clip->volume, 0.777);
    // A single undo must take back all the fields together; it also restores the clip.
    controller().undo();
    EXPECT_EQ(layer("a")->clips.front()->start, 12340ms) << "the dialog's Save is one undo step";

    onNextPopup([&](QWidget* dialog) {
        // A decimal comma is accepted: 0.05 s is read and then raised to the shortest length, 200
        // ms. The fade in of 9 s is limited by this new length, not by the earlier 1250 ms, and
        // the unreadable start stays at 12340 ms.
        fieldNamed(dialog, "Duration (s)")->setText("0,05");
        fieldNamed(dialog, "Fade in (s)")->setText("9");
        fieldNamed(dialog, "Start (s)")->setText("x");
        pressButton(dialog, "Save");
    });
    edits::editAudioClip(&host, container, "t", "ac");
    const AudioClipPtr audio = scene()->audioTrackById("t")->clips.front();
    EXPECT_EQ(audio->length, 200ms);
    EXPECT_EQ(audio->fadeIn, 200ms);
    EXPECT_EQ(audio->start, 12340ms);
    EXPECT_DOUBLE_EQ(audio->volume, 0.333);

    onNextPopup([&](QWidget* dialog) {
        // A negative time becomes 0, and a name made of spaces is trimmed to nothing.
        fieldNamed(dialog, "Time (s)")->setText("-3");
        fieldNamed(dialog, "Name")->setText("   ");
        pressButton(dialog, "Save");
    });
    edits::editMarker(&host, container, "m");
    EXPECT_EQ(scene()->markers.front()->time, 0s);
    EXPECT_EQ(scene()->markers.front()->name, "") << "a marker may be left without a name";
}

TEST_F(Dialogs, TheClipDialogFollowsItsWorkingCopy) {
    // Built directly rather than through an edit function, so the working copy can be read after
    // each step. The 70 s are the limit for the start.
    ClipDialog dialog(*videoClip(), 70s, &host);
    EXPECT_FALSE(dialog.mediaBlock()->isHidden());
    EXPECT_FALSE(dialog.volumeSlider()->isHidden());
    EXPECT_TRUE(dialog.speedNote()->isHidden());
    EXPECT_EQ(dialog.speedSlider()->divisions(), 15);
    // What is left of the media after the trim, divided by the speed: (20 - 1.234) / 1 = 18.766 s.
    EXPECT_NEAR(dialog.lengthLimit(), 18.766, 1e-9);
    EXPECT_EQ(dialog.contentButton()->text(), "Content · Video");

    typeInto(&dialog, "Speed", "2");
    EXPECT_FALSE(dialog.speedNote()->isHidden());
    // Twice the speed uses up the same media in half the time: 18.766 / 2 = 9.383 s.
    EXPECT_NEAR(dialog.lengthLimit(), 9.383, 1e-9);
    // Looping, the duration may reach the start limit; switched off, the longer length stays.
    dialog.loopSwitch()->click();
    EXPECT_DOUBLE_EQ(dialog.lengthLimit(), 70);
    // Beyond the 9.383 s allowed without looping, but within the 70 s allowed with it.
    typeInto(&dialog, "Duration", "30");
    EXPECT_EQ(dialog.working().length, 30s);
    dialog.loopSwitch()->click();
    // Switching the loop off lowers the limit again but must not shorten a length already chosen.
    EXPECT_EQ(dialog.working().length, 30s);

    // An image in place of the video: no media block, the trim starts at 0.
    dialog.setContent(ImagePaint::make("library/i.png"), std::nullopt);
    EXPECT_TRUE(dialog.mediaBlock()->isHidden());
    // The clip came with a trim of 1234 ms, which has no meaning for a still image.
    EXPECT_EQ(dialog.working().trimStart, 0s);
    EXPECT_EQ(dialog.contentButton()->text(), "Content · Image");
    dialog.setContent(AssetVideoPaint::make("assets/test.mp4"), 8s);
    EXPECT_FALSE(dialog.mediaBlock()->isHidden());
    // The dialog is never shown, so isVisible() would be false for any child. isVisibleTo() asks
    // whether the slider would appear with the dialog, and also takes hidden parents in between
    // into account.
    EXPECT_FALSE(dialog.volumeSlider()->isVisibleTo(&dialog)) << "an app asset has no volume of its own";
}

TEST_F(Dialogs, DeleteRemovesInOneStep) {
    const ScenePtr before = scene();
    runEach("Delete");
    EXPECT_TRUE(layer("a")->clips.empty());
    EXPECT_TRUE(scene()->markers.empty());
    EXPECT_TRUE(scene()->audioTracks.empty()) << "Remove track asks nothing further";
    // Four dialogs make four steps, one for each Delete. The audio clip counts separately although
    // its track is removed later.
    for (int i = 0; i < 4; ++i) controller().undo();
    EXPECT_EQ(scene(), before);
}

TEST_F(Dialogs, TheKeyframeMenuChangesOrRemovesEveryKeyframeInItsWindow) {
    // Three keyframes lie within 15 ms of 65300 ms and count as one spot on the timeline; the one
    // at 70 s lies outside and shows whether the menu reaches too far.
    const std::vector<Keyframe> keyframes{{.prop = AnimProp::opacity(), .time = 65300ms, .value = 1},
                                          {.prop = AnimProp::opacity(), .time = 65315ms, .value = 0.5},
                                          {.prop = AnimProp::contentScale(), .time = 65310ms, .value = 2},
                                          {.prop = AnimProp::opacity(), .time = 70s, .value = 0}};
    loadScene({colourLayer("k")->copyWith({.keyframes = keyframes})});
    QString title;
    QString props;
    QStringList options;
    onNextPopup([&](QWidget* menu) {
        // Everything is read before the click below, because choosing a row closes the menu.
        title = menu->windowTitle();
        for (QLabel* label : menu->findChildren<QLabel*>())
            if (label->property("textStyle") == "caption") props = label->text();
        for (ListRow* row : menu->findChildren<ListRow*>()) options << row->accessibleName();
        // Row 4, counted from 0, is Hold.
        click(menu->findChildren<ListRow*>().at(4));
    });
    edits::keyframeMenu(&host, container, "k", 65300ms);
    // 65300 ms is 1 minute and 5.3 seconds.
    EXPECT_EQ(title, "Keyframe at 01:05.3");
    // One name per keyframe with repeats kept; scale comes last although its time lies between the
    // two opacity keyframes.
    EXPECT_EQ(props, "Opacity, Opacity, Scale");
    EXPECT_EQ(options, (QStringList{"Linear", "Ease in", "Ease out", "Smooth", "Hold", "Remove keyframe"}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(layer("k")->keyframes[static_cast<std::size_t>(i)].easing, Interpolation::hold) << i;
    EXPECT_EQ(layer("k")->keyframes[3].easing, Interpolation::linear);

    // The last row removes the keyframes.
    onNextPopup([](QWidget* menu) { click(menu->findChildren<ListRow*>().back()); });
    edits::keyframeMenu(&host, container, "k", 65300ms);
    // All three in the window go with one choice, whatever property they animate; only the one at
    // 70 s remains.
    ASSERT_EQ(layer("k")->keyframes.size(), 1u);
    // Nothing opens where there is no keyframe.
    const History history = this->history();
    edits::keyframeMenu(&host, container, "k", 10s);
    EXPECT_EQ(this->history(), history);
}

TEST_F(Dialogs, TheClipsContentButtonOpensTheContentSheet) {
    const std::string before = json();
    QStringList entries;
    QString contentAfter;
    bool fileDialogShown = false;
    // The handlers are nested because each popup opens from inside the one before it, and each is
    // registered just before the click that opens its popup.
    onNextPopup([&](QWidget* open) {
        auto* dialog = qobject_cast<ClipDialog*>(open);
        // Any other popup is closed with Escape so that the test fails at the checks below instead
        // of hanging in an open dialog.
        if (!dialog) return QTest::keyClick(open, Qt::Key_Escape);
        // Dismissed, then an image picker that is cancelled: the dialog stays as it was.
        onNextPopup([&](QWidget* sheet) {
            entries = entriesOf(sheet);
            QTest::keyClick(sheet, Qt::Key_Escape);
        });
        dialog->contentButton()->click();
        // Registered before the sheet opens, since choosing the entry brings up the file dialog.
        whenOpen<QFileDialog>([&](QFileDialog* files) {
            fileDialogShown = true;
            files->reject();
        });
        onNextPopup([](QWidget* sheet) { choose(sheet, "Image from gallery"); });
        dialog->contentButton()->click();
        // Lets the cancelled picker finish, so that a late change to the content would still be
        // seen.
        QTest::qWait(50);
        contentAfter = dialog->contentButton()->text();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->touched());
        // Save on a dialog that was not touched must leave the document as it was, which the JSON
        // comparison at the end confirms.
        pressButton(dialog, "Save");
    });
    edits::editClip(&host, container, "a", "c");
    EXPECT_EQ(entries, (QStringList{"Image from gallery", "Video from gallery", "Effect library"}));
    EXPECT_TRUE(fileDialogShown);
    EXPECT_EQ(contentAfter, "Content · Video");
    EXPECT_EQ(json(), before);
}

namespace {

// The clip dialog over a media root: a colour clip whose content the sheet replaces.
class ClipContent : public MediaFixture {
protected:
    ClipContent() {
        // The trim of 1 s is there so that its return to 0 with new content can be seen.
        const ClipPtr clip = Clip::make({.id = "c", .start = 3s, .length = 5s, .paint = ColorPaint::make(0xFF00FF00), .trimStart = 1s});
        controller().load(Scene::defaultScene()->copyWith({.mappings = std::vector<QuadMappingPtr>{colourLayer("a")->copyWith({.clips = std::vector<ClipPtr>{clip}})}}));
        showHost();
    }
    // Chooses the entry, answers the file dialog with the file, and saves once the content has
    // come; what the content button then said.
    QString pickAndSave(const QString& entry, const QString& file) {
        QString shown;
        onNextPopup([&](QWidget* open) {
            auto* dialog = qobject_cast<ClipDialog*>(open);
            if (!dialog) return QTest::keyClick(open, Qt::Key_Escape);
            const QString before = dialog->contentButton()->text();
            onNextPopup([&](QWidget* sheet) {
                // The answer has to be ready before the entry is chosen, because choosing it opens
                // the file dialog.
                answerFileDialog(file);
                choose(sheet, entry);
            });
            dialog->contentButton()->click();
            // Importing takes a while. A changed label means the content has arrived, a message
            // means it failed, and either one ends the wait.
            runUntil([&] { return dialog->contentButton()->text() != before || !messages.isEmpty(); });
            shown = dialog->contentButton()->text();
            pressButton(dialog, "Save");
        });
        edits::editClip(&host, container, "a", "c");
        return shown;
    }
    // Looks the clip up in the current scene each time, since a save replaces it there.
    ClipPtr clip() { return scene()->mappingById("a")->clips.front(); }
};

}  // namespace

TEST_F(ClipContent, AChosenVideoComesWithItsDurationAndAnImageWithoutOne) {
    // A generated test picture of 2 seconds at 10 frames per second; the tolerance of 0.15 s below
    // allows for one and a half frames.
    makeMedia(root.path() + "/in/clip.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10:duration=2", "-pix_fmt", "yuv420p"});
    writePicture(root.path() + "/in/photo.png");

    EXPECT_EQ(pickAndSave("Video from gallery", root.path() + "/in/clip.mp4"), "Content · Video");
    // Points into the clip the scene holds now, so it is used before the next pick replaces that
    // clip.
    const auto* video = clip()->paint->as<VideoPaint>();
    ASSERT_NE(video, nullptr);
    // The clip stores a path relative to the media root, and the file has to be found there.
    EXPECT_TRUE(QFileInfo::exists(root.path() + "/" + video->path)) << video->path.toStdString();
    ASSERT_TRUE(clip()->mediaDuration);
    EXPECT_NEAR(std::chrono::duration<double>(*clip()->mediaDuration).count(), 2.0, 0.15);
    // New content starts from its beginning, while the clip keeps its place and length on the
    // timeline.
    EXPECT_EQ(clip()->trimStart, 0ms);
    EXPECT_EQ(clip()->start, 3s);
    EXPECT_EQ(clip()->length, 5s);

    EXPECT_EQ(pickAndSave("Image from gallery", root.path() + "/in/photo.png"), "Content · Image");
    ASSERT_NE(clip()->paint->as<ImagePaint>(), nullptr);
    // The duration of the video chosen before must be cleared, not carried over to the image.
    EXPECT_EQ(clip()->mediaDuration, std::nullopt);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
}

TEST_F(ClipContent, AFileThatCannotBeBroughtInIsToldAndChangesNothing) {
    const std::string before = toJson(*scene()).dump();
    // What the button shows does not matter here. The dialog is still saved after the failure, so
    // the comparison below also covers that Save.
    pickAndSave("Image from gallery", fifo());
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(toJson(*scene()).dump(), before);
}
