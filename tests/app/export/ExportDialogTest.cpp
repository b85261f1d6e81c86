/*
 * Runs the export dialog from its form to the finished file. The form tests check what is offered
 * and how a choice changes settings(); the others start real exports, wait for the last progress
 * record and decode the file with ffmpeg to compare its pixels with the scene. Test videos carry
 * their frame number in their brightness, so a decoded pixel tells which picture was shown. Each
 * dialog is deleted before the next is opened, and after a run the editor's state must be as it
 * was before.
 */
#include "ExportDialogFixture.h"

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

TEST_F(ExportDialogTest, TheFormOffersTheOutputsPresetsAndCodecs) {
    load(QSizeF(1920, 1080));
    open();
    EXPECT_TRUE(child<QWidget>("exportOutputSection")->isHidden());
    QComboBox* resolutions = child<QComboBox>("exportResolutions");
    // The project's own size and five presets. The loop below makes sure that no preset repeats
    // the project's size.
    ASSERT_EQ(resolutions->count(), 6);
    EXPECT_EQ(resolutions->itemText(0), "Project · 1920×1080");
    for (int i = 1; i < 6; ++i) EXPECT_FALSE(resolutions->itemText(i).contains("1920×1080")) << i;
    // The range first ends with the last clip, at 1 s, although the timeline runs to 4 s.
    EXPECT_EQ(dialog->settings().end, 1s);
    EXPECT_TRUE(child<QPushButton>("exportLastClip")->isEnabled());
    shoot("export-form");
    if (QScrollBar* bar = dialog->findChild<QScrollArea*>()->verticalScrollBar()) {
        bar->setValue(bar->maximum());
        shoot("export-form-end");
    }

    EXPECT_FALSE(child<ValueSlider>("exportQuality")->isHidden());
    EXPECT_EQ(child<ValueSlider>("exportQuality")->slider()->accessibleName(), "Quality · 10.6 Mbps");
    choose("exportCodecs", 2);
    EXPECT_EQ(dialog->settings().codec, VideoCodec::prores);
    EXPECT_TRUE(child<ValueSlider>("exportQuality")->isHidden());
    shoot("export-form-prores");
    // The save dialog suggests the project's name with the codec's extension; the user cancels.
    dialog->start();
    EXPECT_EQ(suggested, "a_b_c.mov");
    EXPECT_TRUE(filters.contains("*.mov"));
    EXPECT_FALSE(dialog->shownProgress());
    EXPECT_TRUE(child<QPushButton>("exportButton")->isEnabled());

    // The whole timeline, then an empty range, which cannot be exported.
    emit child<QPushButton>("exportWholeTimeline")->clicked();
    EXPECT_EQ(dialog->settings().end, 4s);
    QLineEdit* start = child<ValueSlider>("exportStart")->field();
    start->setText("4");
    // setText() does not emit returnPressed(), which is what makes the field take the number. A
    // start of 4 s meets the end at 4 s and leaves a length of 0.
    emit start->returnPressed();
    EXPECT_EQ(dialog->settings().length(), 0s);
    EXPECT_FALSE(child<QPushButton>("exportButton")->isEnabled());

    // With a second output, choosing it takes its resolution.
    delete dialog.data();
    load(QSizeF(1920, 1080), {OutputDef::make({.id = "out-2", .name = "Side", .resolution = QSizeF(800, 600)})});
    open();
    EXPECT_FALSE(child<QWidget>("exportOutputSection")->isHidden());
    EXPECT_EQ(child<QComboBox>("exportOutputs")->itemText(1), "Side · 800×600");
    choose("exportOutputs", 1);
    EXPECT_EQ(dialog->outputId(), "out-2");
    EXPECT_EQ(dialog->settings().resolution, QSizeF(800, 600));
    EXPECT_EQ(child<QComboBox>("exportResolutions")->itemText(0), "Project · 800×600");
    shoot("export-form-two-outputs");
}

TEST_F(ExportDialogTest, ASizeBeyondTheCodecIsOfferedSmallerWithTheReason) {
    load(QSizeF(9600, 1080));
    open();
    // 9600 px is below the limit of 16384 a side, so the size stays and no note is shown.
    EXPECT_EQ(dialog->settings().resolution, QSizeF(9600, 1080));
    EXPECT_TRUE(child<QLabel>("exportSizeNote")->isHidden());
    delete dialog.data();

    load(QSizeF(20000, 2000));
    open();
    // The longer side is cut to 16384, a factor of 0.8192, and the other follows: 2000 × 0.8192 =
    // 1638.4, stored as 1638.
    EXPECT_EQ(dialog->settings().resolution, QSizeF(16384, 1638));
    EXPECT_FALSE(child<QLabel>("exportSizeNote")->isHidden());
    EXPECT_EQ(child<QLabel>("exportSizeNote")->text(), "Reduced to 16384×1638: this codec encodes at most 16384 pixels a side.");
    shoot("export-form-size-limit");
    // A preset that fits is taken as it is, and the project's size reduced again.
    choose("exportResolutions", 2);
    EXPECT_EQ(dialog->settings().resolution, QSizeF(1920, 1080));
    EXPECT_TRUE(child<QLabel>("exportSizeNote")->isHidden());
    // Back at the project's entry, the reduction has to be worked out again from 20000×2000 and
    // not from the preset in between.
    choose("exportResolutions", 0);
    EXPECT_EQ(dialog->settings().resolution, QSizeF(16384, 1638));
}

TEST_F(ExportDialogTest, EachModeWritesTheFileAndPutsTheEditorBack) {
    load(QSizeF(320, 180));
    // A playhead away from 0 shows that the export puts it back where it was and does not merely
    // reset it.
    container.notifier(playbackProvider).seek(500ms);
    struct Case {
        ExportMode mode;
        const char* name;
    };
    for (const Case c : {Case{ExportMode::native, "native"}, Case{ExportMode::precise, "precise"}, Case{ExportMode::fast, "fast"}}) {
        SCOPED_TRACE(c.name);
        open();
        child<ExportModeSelector>("exportMode")->setMode(c.mode);
        emit child<ExportModeSelector>("exportMode")->modeChanged(c.mode);
        chosen = out.filePath(QString::fromLatin1(c.name));
        bool exporting = false;
        // exportingProvider is false again by the time the export has ended, so the listener
        // latches the flag. The subscription has to live until then.
        const state::Subscription watch = container.listen(exportingProvider, [&](bool on) { exporting = exporting || on; });
        dialog->start();
        ASSERT_TRUE(runUntil([&] { return exportEnded(); }, 60s));
        // exportEnded() is also true for a dialog that is gone, and the next line reads from it.
        ASSERT_TRUE(dialog);
        const ExportProgress last = *dialog->shownProgress();
        EXPECT_FALSE(last.error) << last.error.value_or("").toStdString();
        EXPECT_EQ(last.label, "Completed");
        // The chosen name had no extension, so the codec's is added.
        EXPECT_EQ(dialog->outputPath(), chosen + ".mp4");
        EXPECT_EQ(child<QLabel>("exportDonePath")->text(), chosen + ".mp4");
        EXPECT_TRUE(exporting);
        expectEditorRestored(500ms);
        shoot(QStringLiteral("export-done-") + QString::fromLatin1(c.name));

        const Probe file = probe(chosen + ".mp4");
        EXPECT_EQ(file.stream("video").value("width").toInt(), 320);
        // Native and precise render frame by frame, so 1 s at 30 fps gives exactly 30. Fast runs
        // in real time and its count depends on the machine, so only more than one frame is asked
        // for.
        if (c.mode != ExportMode::fast) EXPECT_EQ(file.stream("video").value("nb_read_frames").toString(), "30");
        else EXPECT_GT(file.stream("video").value("nb_read_frames").toString().toInt(), 1);
        emit child<QPushButton>("exportClose")->clicked();
        EXPECT_FALSE(dialog->isVisible());
        // Closing only hides the dialog at this point; it is deleted here so that the next round
        // begins without one.
        delete dialog.data();
    }
    // One start and one done for each mode, in that order, with no failure or cancel in between.
    EXPECT_EQ(analytics->names(), (std::vector<QString>{"export.start", "export.done", "export.start", "export.done",
                                                         "export.start", "export.done"}));
}

TEST_F(ExportDialogTest, ANumberedVideoExportsFrameExactInNativeAndPrecise) {
    // 1 s at 30 fps whose frame n has the luma 16 + 6n: steps that the export's encoding keeps.
    makeMedia(media.filePath("library/numbered.mp4"), {"-f", "lavfi", "-i", "nullsrc=s=64x36:r=30:d=1,geq=lum='16+6*N':cb=128:cr=128",
                                                       "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"});
    const ClipPtr clip = Clip::make({.id = "v", .length = 1s, .paint = VideoPaint::make("library/numbered.mp4"), .mediaDuration = 1s});
    // The layer fills the whole output, and the video has the same 16:9 shape, so the sampled
    // centre is always inside the picture.
    const QuadMappingPtr layer = QuadMapping::make({.id = "l", .paint = ColorPaint::make(0xFF000000), .clips = {clip}, .outputId = "out-1"},
                                                   std::vector<QPointF>{{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    container.notifier(sceneProvider).load(
        Scene::make({.outputs = {OutputDef::make({.id = "out-1", .name = "Main", .resolution = QSizeF(320, 180)})},
                     .mappings = std::vector<QuadMappingPtr>{layer}}));
    // The video pool follows the output state, as under the editor screen.
    const state::Subscription sync = container.listen(sceneSyncProvider, [](bool) {});
    for (const ExportMode mode : {ExportMode::native, ExportMode::precise}) {
        SCOPED_TRACE(exportModeName(mode).toStdString());
        open();
        child<ExportModeSelector>("exportMode")->setMode(mode);
        emit child<ExportModeSelector>("exportMode")->modeChanged(mode);
        chosen = out.filePath(QStringLiteral("numbered-") + exportModeName(mode));
        dialog->start();
        ASSERT_TRUE(runUntil([&] { return exportEnded(); }, 60s));
        EXPECT_FALSE(dialog->shownProgress()->error) << dialog->shownProgress()->error.value_or("").toStdString();

        // The luma at the centre of every frame of the file.
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-i", chosen + ".mp4", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
        ASSERT_TRUE(ffmpeg.waitForFinished(60'000));
        const QByteArray pictures = ffmpeg.readAllStandardOutput();
        // In yuv420p each frame has a full luma plane and two chroma planes of a quarter each:
        // 57600 + 2 × 14400 = 86400 bytes.
        const qsizetype frameBytes = 320 * 180 * 3 / 2;
        ASSERT_EQ(pictures.size(), 30 * frameBytes);
        for (int i = 0; i < 30; ++i) {
            // Row 90, column 160 of the luma plane, the centre. The cast matters where char is
            // signed: from frame 19 on, with luma 130, the byte would read as negative.
            const int luma = static_cast<uchar>(pictures[i * frameBytes + 90 * 320 + 160]);
            // Rounding absorbs the small errors of a lossy encoding, up to just under 3 levels.
            // Frame 5 has luma 46; read as 48 it gives 5.33 and still counts as 5.
            EXPECT_EQ(std::lround((luma - 16) / 6.0), i) << "frame " << i << ", luma " << luma;
        }
        delete dialog.data();
    }
}

TEST_F(ExportDialogTest, ARealTimeExportAfterAPreciseOneStartsOnTheRangesFirstPicture) {
    // 0.4 s at 25 fps whose frame n has the luma 16 + 6n, in a clip as long over a black backdrop
    // that runs to 0.5 s: the precise export leaves the player still on its last frame, 40 ms
    // before the video's loop point, and the editor's playhead past the clip keeps it there.
    makeMedia(media.filePath("library/short.mp4"), {"-f", "lavfi", "-i", "nullsrc=s=64x36:r=25:d=0.4,geq=lum='16+6*N':cb=128:cr=128",
                                                    "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"});
    const auto full = std::vector<QPointF>{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const ClipPtr backdrop = Clip::make({.id = "b", .length = 500ms, .paint = ColorPaint::make(0xFF000000)});
    const ClipPtr clip =
        Clip::make({.id = "v", .length = 400ms, .paint = VideoPaint::make("library/short.mp4"), .mediaDuration = 400ms});
    container.notifier(sceneProvider).load(Scene::make(
        {.outputs = {OutputDef::make({.id = "out-1", .name = "Main", .resolution = QSizeF(320, 180)})},
         .mappings = std::vector<QuadMappingPtr>{
             QuadMapping::make({.id = "b", .paint = ColorPaint::make(0xFF000000), .clips = {backdrop}, .outputId = "out-1"}, full),
             QuadMapping::make({.id = "l", .paint = NonePaint::instance(), .clips = {clip}, .outputId = "out-1"}, full)}}));
    // Between the clip's end at 400 ms and the backdrop's at 500 ms, so the video is not showing
    // when the editor comes back.
    container.notifier(playbackProvider).seek(450ms);
    // The video pool follows the output state, as under the editor screen.
    const state::Subscription sync = container.listen(sceneSyncProvider, [](bool) {});
    // The video frame at the centre of every frame of a file.
    const auto framesOf = [](const QString& file) {
        QProcess ffmpeg;
        // passthrough keeps ffmpeg from repeating or leaving out frames to even out their times,
        // so the list holds just what the file holds.
        ffmpeg.start("ffmpeg", {"-v", "error", "-i", file, "-vsync", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
        EXPECT_TRUE(ffmpeg.waitForFinished(60'000));
        const QByteArray pictures = ffmpeg.readAllStandardOutput();
        const qsizetype frameBytes = 320 * 180 * 3 / 2;
        std::vector<long> frames;
        // Steps over whole frames only; an incomplete rest at the end is not read.
        for (qsizetype at = 0; at + frameBytes <= pictures.size(); at += frameBytes)
            frames.push_back(std::lround((static_cast<uchar>(pictures[at + 90 * 320 + 160]) - 16) / 6.0));
        return frames;
    };

    // The order is the point of the test: the precise export leaves the player on the last
    // picture, and the real-time one must not begin with it.
    for (const ExportMode mode : {ExportMode::precise, ExportMode::fast}) {
        const ExportProgress last = exportAs(mode, exportModeName(mode));
        EXPECT_EQ(last.label, "Completed") << last.error.value_or("").toStdString();
        delete dialog.data();
        expectEditorRestored(450ms);
    }
    // Every frame of the Precise file is the picture of its time, however long its decoding took:
    // frame i at i/30 s shows picture i·25/30 while the clip lasts, then the black backdrop (0).
    const std::vector<long> precise = framesOf(out.filePath(exportModeName(ExportMode::precise) + ".mp4"));
    // 0.5 s at 30 fps makes 15 frames, and the picture number is rounded down: frame 2 gives 1.67,
    // so 1, and frame 11 gives 9.17, so 9. Frame 12 falls on 0.4 s, where the clip is over, and
    // black has luma 16, which counts as 0.
    EXPECT_EQ(precise, (std::vector<long>{0, 0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 0, 0, 0}));
    const std::vector<long> realTime = framesOf(out.filePath(exportModeName(ExportMode::fast) + ".mp4"));
    ASSERT_FALSE(realTime.empty());
    // Only the first picture is fixed; which ones follow depends on the speed of the run. A player
    // still at its old place would give 9 here.
    EXPECT_EQ(realTime.front(), 0);
}

TEST_F(ExportDialogTest, AFullDiskDuringANativeExportWithSoundEndsItAsFailed) {
    makeMedia(media.filePath("library/sound.mp4"), {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=30:d=2", "-f", "lavfi", "-i",
                                                    "sine=f=440:d=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"});
    // A minute of clip over 2 s of media makes the export long enough to outgrow the size limit
    // below.
    const ClipPtr clip = Clip::make({.id = "v", .length = 60s, .paint = VideoPaint::make("library/sound.mp4"), .mediaDuration = 2s});
    const QuadMappingPtr layer = QuadMapping::make({.id = "l", .paint = ColorPaint::make(0xFF000000), .clips = {clip}, .outputId = "out-1"},
                                                   std::vector<QPointF>{{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    container.notifier(sceneProvider).load(
        Scene::make({.outputs = {OutputDef::make({.id = "out-1", .name = "Main", .resolution = QSizeF(320, 180)})},
                     .mappings = std::vector<QuadMappingPtr>{layer}}));
    open();
    chosen = out.filePath("full");
    {
        // Files may grow to 262144 bytes while this object lives. The block ends before the
        // screenshot is saved, so that one is not cut off.
        const FileSizeLimit full(256 * 1024);
        dialog->start();
        ASSERT_TRUE(runUntil([&] { return exportEnded(); }, 60s));
    }
    const ExportProgress last = *dialog->shownProgress();
    EXPECT_EQ(last.label, "Failed");
    EXPECT_EQ(last.error, "The disk is full.");
    EXPECT_EQ(child<QLabel>("exportError")->text(), "The disk is full.");
    shoot("export-disk-full");
    // The failed run must clean up like a completed one. The playhead was never moved, so it is
    // expected at 0.
    expectEditorRestored(0s);
}

TEST_F(ExportDialogTest, MissingMediaIsAskedAboutAndItsLayersLeftOutInEveryMode) {
    // A green backdrop under a layer whose image is gone.
    const auto full = std::vector<QPointF>{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const ClipPtr clip = Clip::make({.id = "c", .length = 1s, .paint = ColorPaint::make(0xFF00FF00)});
    container.notifier(sceneProvider).load(Scene::make(
        {.outputs = {OutputDef::make({.id = "out-1", .name = "Main", .resolution = QSizeF(320, 180)})},
         .mappings = std::vector<QuadMappingPtr>{
             QuadMapping::make({.id = "green", .paint = ColorPaint::make(0xFF00FF00), .clips = {clip}, .outputId = "out-1"}, full),
             QuadMapping::make({.id = "gone", .paint = ImagePaint::make("library/gone.png"), .outputId = "out-1"}, full)}}));
    std::vector<QStringList> asked;
    bool answer = false;
    // `answer` is captured by reference, so changing it below changes the reply of the same
    // question. `asked` collects the calls of all the dialogs.
    const auto ask = [&](QWidget*, const QStringList& files) {
        asked.push_back(files);
        return answer;
    };

    // Cancel: nothing is exported and the form stays.
    open();
    // The question belongs to one dialog, so it is set again after each open().
    dialog->setMissingMediaQuestion(ask);
    chosen = out.filePath("never");
    dialog->start();
    ASSERT_EQ(asked.size(), 1u);
    // The file is named by its path in the scene, not by its place on the disk.
    EXPECT_EQ(asked.front(), QStringList{"library/gone.png"});
    EXPECT_FALSE(dialog->shownProgress());
    EXPECT_FALSE(container.read(exportingProvider));
    EXPECT_TRUE(child<QPushButton>("exportButton")->isEnabled());
    delete dialog.data();

    answer = true;
    for (const ExportMode mode : {ExportMode::native, ExportMode::precise, ExportMode::fast}) {
        SCOPED_TRACE(exportModeName(mode).toStdString());
        open();
        dialog->setMissingMediaQuestion(ask);
        child<ExportModeSelector>("exportMode")->setMode(mode);
        emit child<ExportModeSelector>("exportMode")->modeChanged(mode);
        chosen = out.filePath(QStringLiteral("left-out-") + exportModeName(mode));
        dialog->start();
        ASSERT_TRUE(runUntil([&] { return exportEnded(); }, 60s));
        EXPECT_FALSE(dialog->shownProgress()->error);
        // The list of media to leave out may last only for the export; otherwise the editor would
        // go on hiding those layers.
        EXPECT_TRUE(container.read(exportMissingMediaProvider).isEmpty());
        // The first frame's centre is the green backdrop: no placeholder was drawn over it.
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-i", chosen + ".mp4", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        ASSERT_TRUE(ffmpeg.waitForFinished(60'000));
        const QByteArray picture = ffmpeg.readAllStandardOutput();
        ASSERT_EQ(picture.size(), 320 * 180 * 3);
        // The centre pixel, three bytes each: (90 × 320 + 160) × 3 = 86880. The limits of 30 and
        // 225 below leave room for the losses of encoding and colour conversion.
        const qsizetype centre = (90 * 320 + 160) * 3;
        EXPECT_LT(static_cast<uchar>(picture[centre]), 30);
        EXPECT_GT(static_cast<uchar>(picture[centre + 1]), 225);
        EXPECT_LT(static_cast<uchar>(picture[centre + 2]), 30);
        delete dialog.data();
    }
    // Asked once for the cancelled attempt and once for each of the three modes.
    EXPECT_EQ(asked.size(), 4u);
}

TEST_F(ExportDialogTest, AFailureIsShownAndACancelClosesTheDialog) {
    load(QSizeF(320, 180));
    open();
    // The folder does not exist, so the export cannot create its file and has to report that as
    // its last record.
    chosen = out.filePath("missing-folder/clip");
    dialog->start();
    ASSERT_TRUE(runUntil([&] { return exportEnded(); }));
    const ExportProgress failed = *dialog->shownProgress();
    EXPECT_EQ(failed.label, "Failed");
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(*failed.error, "The folder no longer exists.");
    EXPECT_TRUE(child<QProgressBar>("exportProgressBar")->property("failed").toBool());
    EXPECT_FALSE(child<QLabel>("exportError")->isHidden());
    shoot("export-failed");
    expectEditorRestored(0s);
    delete dialog.data();

    // A long export at 4K, cancelled as soon as it reports a frame.
    load(QSizeF(3840, 2160));
    open();
    // The range grows from 1 s to 4 s, which with the 4K size leaves time to cancel while frames
    // are still being written.
    emit child<QPushButton>("exportWholeTimeline")->clicked();
    chosen = out.filePath("cancelled.mp4");
    dialog->start();
    // The label begins with "Frame" once a frame is reported, so the cancel hits a running encoder
    // and not its preparation. A dialog that vanished ends the wait as well.
    ASSERT_TRUE(runUntil([&] { return !dialog || dialog->shownProgress()->label.startsWith("Frame"); }, 60s));
    shoot("export-running");
    emit child<QPushButton>("exportCancel")->clicked();
    ASSERT_TRUE(runUntil([&] { return !dialog->isVisible(); }));
    // The dialog is closed but not yet deleted, so its last record can still be read.
    EXPECT_TRUE(dialog->shownProgress()->cancelled);
    expectEditorRestored(0s);
    drainEvents();
    EXPECT_FALSE(QFileInfo::exists(chosen));
    // The host's encoder thread removes its partial file once it has stopped.
    const auto leftFiles = [&] { return QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); };
    EXPECT_TRUE(runUntil([&] { return leftFiles().isEmpty(); })) << leftFiles().join(u' ').toStdString();
    // Even the export that failed on its folder counts as started, and each start has exactly one
    // ending.
    EXPECT_EQ(analytics->names(), (std::vector<QString>{"export.start", "export.fail", "export.start", "export.cancel"}));
}
