/*
 * Checks how chosen files and live inputs become tracks, clips and paints, and what the user is
 * told when that fails. The tests run on a fresh media root and drive the real sheets and dialogs.
 * These block their caller, so the answer to a popup is scheduled before the call that opens it,
 * and a file dialog behind a sheet is scheduled from inside the sheet's answer. Results are then
 * read from the scene, the media library and the collected messages.
 */
#include "PanelsTestSupport.h"
#include "PickerTestSupport.h"

#include "MakeMedia.h"

#include "audio/AudioInputController.h"
#include "widgets/ListRow.h"
#include "widgets/MessagePlace.h"
#include "widgets/OpenFileDialog.h"
#include "editor/pickers/AddAudioSheet.h"
#include "editor/pickers/ImportChosenFile.h"
#include "editor/pickers/MediaPickers.h"
#include "editor/pickers/MediaProgress.h"
#include "editor/pickers/MediaSizeText.h"
#include "show/TimelineEditor.h"
#include "media/MediaLibrary.h"
#include "media/VideoThumbnail.h"
#include "media/VideoThumbnails.h"

#include <QApplication>
#include <QFile>
#include <QPromise>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Serves the tests that need a media root and a container, those about pictures and videos
// included.
class AudioSheet : public MediaFixture {
protected:
    TimelineEditor& timeline() { return *container.read(timelineEditorProvider); }
    // Uses EXPECT because gtest's ASSERT cannot be used in a function that returns a value. With
    // no track it gives null, so a caller has to check before reading through it.
    AudioTrackPtr onlyTrack() {
        EXPECT_EQ(scene()->audioTracks.size(), 1u);
        return scene()->audioTracks.empty() ? nullptr : scene()->audioTracks.front();
    }
};

}  // namespace

TEST_F(AudioSheet, AFileBecomesAClipNamedWithoutItsLastExtension) {
    const QString song = root.path() + "/in/My Song.final.wav";
    makeMedia(song, {"-f", "lavfi", "-i", "sine=frequency=440:duration=1.5"});
    // The call below names no start, so the clip has to land at the playhead, 3 s.
    playback().seek(std::chrono::seconds(3));
    const QString clipId = await(addAudioFile(container, song));
    const AudioTrackPtr track = onlyTrack();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->name, "My Song.final");
    ASSERT_EQ(track->clips.size(), 1u);
    const AudioClip& clip = *track->clips.front();
    EXPECT_EQ(clip.id, clipId);
    EXPECT_EQ(clip.name, "My Song.final");
    EXPECT_EQ(clip.start, std::chrono::seconds(3));
    EXPECT_NEAR(std::chrono::duration<double>(clip.length).count(), 1.5, 0.1);
    // The stored path is relative to the media root; joined with the root it must name a file that
    // exists.
    EXPECT_TRUE(clip.path.startsWith("library/") && clip.path.endsWith(".wav")) << clip.path.toStdString();
    EXPECT_TRUE(QFile::exists(root.path() + "/" + clip.path));

    // A file that cannot be probed still comes in, as 30 s.
    const QString noise = root.path() + "/in/noise.mp3";
    // Plain text under an audio suffix: the import succeeds and the probe finds no length.
    writeFile(noise, "this is no sound");
    // Given a track id, the clip joins that track instead of making a second one. It starts at 1
    // s, ahead of the clip at 3 s, and is therefore found at the front of the list.
    await(addAudioFile(container, noise, std::chrono::seconds(1), track->id));
    ASSERT_EQ(scene()->audioTracks.size(), 1u);
    const AudioTrackPtr same = onlyTrack();
    ASSERT_EQ(same->clips.size(), 2u);
    EXPECT_EQ(same->clips.front()->name, "noise");
    EXPECT_EQ(same->clips.front()->length, unprobedAudioLength);
}

TEST_F(AudioSheet, ForAGivenTrackItOffersOnlyTheFileAndPlacesItThere) {
    const QString song = root.path() + "/in/Drums.wav";
    makeMedia(song, {"-f", "lavfi", "-i", "sine=frequency=220:duration=1"});
    const QString trackId = timeline().addAudioTrack();
    showHost();
    QStringList offered;
    // Armed before the sheet opens, because the sheet holds the test until it is closed.
    onNextPopup([&](QWidget* sheet) {
        offered = entriesOf(sheet);
        // The answer must be waiting before the entry is clicked, since the click is what brings
        // up the file dialog.
        answerFileDialog(song);
        choose(sheet, "Audio file from the computer");
    });
    await(showAddAudioSheet(&host, container, std::chrono::seconds(7), trackId));
    EXPECT_EQ(offered, QStringList{"Audio file from the computer"});
    const AudioTrackPtr track = onlyTrack();
    ASSERT_EQ(track->clips.size(), 1u);
    EXPECT_EQ(track->clips.front()->start, std::chrono::seconds(7));
    EXPECT_EQ(track->clips.front()->name, "Drums");
}

// With no track given, the sheet offers two ways to make a track without a file, and the empty one
// gets a numbered name and no input.
TEST_F(AudioSheet, WithoutATrackItAlsoOffersLiveAndEmptyTracks) {
    showHost();
    QStringList offered;
    onNextPopup([&](QWidget* sheet) {
        offered = entriesOf(sheet);
        choose(sheet, "Empty track");
    });
    await(showAddAudioSheet(&host, container));
    EXPECT_EQ(offered, (QStringList{"Audio file from the computer", "Live input", "Empty track"}));
    EXPECT_EQ(onlyTrack()->name, "Audio 1");
    EXPECT_FALSE(onlyTrack()->input);
}

TEST_F(AudioSheet, AFileThatCannotBeImportedIsToldAndAddsNothing) {
    showHost();
    onNextPopup([&](QWidget* sheet) {
        // A pipe exists on disk and can be selected, yet is no regular file, so the failure comes
        // from the import and not from the dialog.
        answerFileDialog(fifo());
        choose(sheet, "Audio file from the computer");
    });
    await(showAddAudioSheet(&host, container));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().startsWith("Couldn't bring in this file.")) << messages.front().toStdString();
    // The failed import must not leave an empty track behind.
    EXPECT_TRUE(scene()->audioTracks.empty());
}

TEST_F(AudioSheet, ALiveTrackSwitchesTheInputOnWhenItIsOff) {
    showHost();
    const QString id = addLiveInputTrack(&host, container, "Deck A", AudioTrackInput{.deviceName = "USB", .channels = {0, 1}});
    const AudioTrackPtr track = onlyTrack();
    EXPECT_EQ(track->id, id);
    EXPECT_EQ(track->name, "Deck A");
    ASSERT_TRUE(track->input);
    EXPECT_EQ(track->input->channels, (std::vector<int>{0, 1}));
    ASSERT_FALSE(analytics->events.empty());
    EXPECT_EQ(analytics->events.back().name, "audio.live_track");
    // The event carries the number of channels, 2 for {0, 1}, not their indices.
    EXPECT_EQ(analytics->events.back().properties.value("channels"), 2);
    // Asked to start, the input reports that this machine has none.
    EXPECT_EQ(container.read(audioInputProvider).status, AudioInputStatus::unavailable);
    // The message comes through the event loop after the call has returned, hence the wait; the
    // count that follows rules out a second one.
    EXPECT_TRUE(runUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.size(), 1);
}

// The unit is chosen from the exact byte count and the number rounded afterwards. One byte below a
// mebibyte is 1023.999 KB and reads "1024 KB", while 1,048,576 bytes reads "1.0 MB"; the step to
// GB behaves the same way.
TEST(MediaSizes, SizesSwitchUnitsAtTheBinaryThousands) {
    struct Case {
        qint64 bytes;
        const char* text;
    };
    for (const Case& c : {Case{0, "0 KB"}, Case{1'048'575, "1024 KB"}, Case{1'048'576, "1.0 MB"}, Case{5'452'595, "5.2 MB"},
                          Case{1'073'741'823, "1024.0 MB"}, Case{1'073'741'824, "1.0 GB"}, Case{3'221'225'472, "3.0 GB"}})
        EXPECT_EQ(mediaSizeText(c.bytes), c.text) << c.bytes;
}

TEST(FileTypes, DialogsListEveryExtensionInBothCases) {
    EXPECT_EQ(fileTypeFilter("Audio", {"mp3", "wav"}), "Audio (*.mp3 *.MP3 *.wav *.WAV)");
}

// A folder, a pipe and a path with nothing at it are refused with the same exception, and none
// leaves an item in the library.
TEST_F(AudioSheet, OnlyRegularFilesAreImportedAsChosen) {
    const std::shared_ptr<MediaLibrary> library = container.read(mediaLibraryProvider);
    for (const QString& path : {root.path(), fifo(), root.path() + "/missing.png"})
        EXPECT_THROW(await(importChosenFile(*library, path)), NotARegularFile) << path.toStdString();
    EXPECT_TRUE(library->items().empty());
}

TEST_F(AudioSheet, ThePickersImportTheChosenFileNamedAfterIt) {
    // The upper-case suffix has to survive: a library item keeps its full file name, unlike an
    // audio clip, which drops the extension.
    const QString picture = root.path() + "/in/Beach.PNG";
    writePicture(picture);
    showHost();
    answerFileDialog(picture);
    const PaintSourcePtr paint = await(pickImagePaint(&host, container));
    ASSERT_TRUE(paint && paint->as<ImagePaint>());
    const std::vector<MediaItem> items = container.read(mediaLibraryProvider)->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().name, "Beach.PNG");
    // The paint refers to the library's copy, not to the file the user picked.
    EXPECT_EQ(paint->as<ImagePaint>()->path, items.front().path());

    onNextPopup([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    EXPECT_EQ(await(pickVideoPaint(&host, container)), nullptr) << "a cancelled dialog gives nothing";
}

TEST_F(AudioSheet, TheImportNoteShowsOnlyForJobsLongerThanAQuarterSecond) {
    showHost();
    // Recognises the note by its accessible name on the active modal window, so another modal
    // would not count.
    const auto noteShown = [] {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && modal->accessibleName() == "Importing media…";
    };
    QPromise<int> slow;
    slow.start();
    QFuture<int> slowJob = withMediaProgress(&host, slow.future());
    // The promise is started but not finished, so the job outlasts the delay and the note has to
    // come up.
    ASSERT_TRUE(runUntil(noteShown));
    slow.addResult(7);
    slow.finish();
    EXPECT_EQ(await(slowJob), 7);
    EXPECT_FALSE(noteShown());

    QPromise<int> fast;
    fast.start();
    QFuture<int> fastJob = withMediaProgress(&host, fast.future());
    // Fails after 50 ms, well inside the quarter second. The timer needs a running event loop,
    // which the wait below provides.
    QTimer::singleShot(50, [&] {
        fast.setException(std::make_exception_ptr(std::runtime_error("import failed")));
        fast.finish();
    });
    bool everShown = false;
    runUntil([&] {
        // Remembers a note seen at any poll, so one that flashes up and closes again is still
        // caught.
        everShown = everShown || noteShown();
        return fastJob.isFinished();
    });
    // The condition never holds, so this just lets 400 ms pass: a delayed note that was not
    // cancelled would show by then.
    runUntil([&] { return false; }, std::chrono::milliseconds(400));
    EXPECT_FALSE(everShown || noteShown());
    EXPECT_THROW(await(fastJob), std::runtime_error) << "the job's failure passes through";
}

TEST_F(AudioSheet, VideoThumbnailsComeFromTheirCacheFileOrNotAtAll) {
    const QString video = root.path() + "/library/0123456789abcdef0123456789abcdef.mp4";
    writeFile(video, "video");
    VideoThumbnails& thumbnails = *container.read(videoThumbnailsProvider);
    // No host answers here: no picture, no cache file, and the camera icon.
    EXPECT_TRUE(await(thumbnails.of("library/0123456789abcdef0123456789abcdef.mp4")).isEmpty());
    EXPECT_FALSE(QFile::exists(video + ".thumb.jpg"));
    VideoThumbnail tile("library/0123456789abcdef0123456789abcdef.mp4", container);
    drainEvents();
    EXPECT_FALSE(tile.hasPicture());

    const QString other = root.path() + "/library/fedcba9876543210fedcba9876543210.mp4";
    writeFile(other, "video");
    // The cache file sits beside the video, named after it with .thumb.jpg added. Writing it by
    // hand gives the thumbnail without any host.
    writePicture(other + ".thumb.jpg");
    const QByteArray cached = await(thumbnails.of("library/fedcba9876543210fedcba9876543210.mp4"));
    EXPECT_FALSE(cached.isEmpty());
    // With the file gone, the same bytes can come back only from memory.
    QFile::remove(other + ".thumb.jpg");
    EXPECT_EQ(await(thumbnails.of("library/fedcba9876543210fedcba9876543210.mp4")), cached) << "kept for the run";
    VideoThumbnail shown("library/fedcba9876543210fedcba9876543210.mp4", container);
    ASSERT_TRUE(runUntil([&] { return shown.hasPicture(); }));
    EXPECT_EQ(await(thumbnails.of("../outside.mp4")), QByteArray()) << "a path the store refuses has none";
}
