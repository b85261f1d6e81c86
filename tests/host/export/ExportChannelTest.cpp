/*
 * Drives the export channel through its method calls and examines the files it writes with
 * ffprobe. An export is opened by start, filled by renderNative or appendFrame, and ended by
 * finish, which completes the file, or by cancel, which drops it. The suite shares one media
 * folder, while each test writes to an output folder of its own, where leftovers() shows whether
 * partial files remain. Tests that must act during a render use send() and wait for progress; the
 * others use call() and take its reply.
 */
#include "ExportTestSupport.h"

#include "export/NativeExportRender.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace brivon;
using namespace brivon::testing;
using brivon::host::NativeExportRender;
using Map = ui::ChannelValue::Map;
using List = ui::ChannelValue::List;

namespace {

// A media root with a 3 s clip of pictures and stereo sound, and a scene of a colour backdrop and
// that clip on a quad.
class ExportChannelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        media = new QTemporaryDir;
        makeMedia(media->filePath("library/clip.mp4"),
                  {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=3", "-f", "lavfi", "-i", "sine=f=440:r=48000:d=3",
                   "-ac", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    }
    static void TearDownTestSuite() { delete media; }

    // The clip's path is relative and is looked up under the mediaRoot that goes with the scene;
    // start() gives the sound's path in full.
    static ui::ChannelValue scene() {
        const List full{List{0.0, 0.0}, List{1.0, 0.0}, List{1.0, 1.0}, List{0.0, 1.0}};
        const Map clip{{"id", "c"}, {"startMs", 0}, {"lengthMs", 3000},
                       {"paint", Map{{"type", "video"}, {"path", "library/clip.mp4"}}}};
        return Map{{"mappings",
                    List{Map{{"id", "bg"}, {"shape", Map{{"kind", "quad"}, {"vertices", full}}},
                             {"paint", Map{{"type", "color"}, {"argb", 0xFF203040LL}}}},
                         Map{{"id", "v"},
                             {"shape", Map{{"kind", "quad"},
                                           {"vertices", List{List{0.1, 0.1}, List{0.9, 0.15}, List{0.85, 0.9}, List{0.1, 0.8}}}}},
                             {"paint", Map{{"type", "none"}}},
                             {"clips", List{clip}}}}}};
    }

    // The sound lasts 2 s however long the pictures are. An audioBitrate of 0 gives a file without
    // a sound stream, though the clip is still listed.
    static Map start(const QString& path, const QString& codec, qint64 audioBitrate = 192000) {
        const Map audio{{"path", media->filePath("library/clip.mp4")}, {"startMs", 0}, {"lengthMs", 2000}};
        return {{"path", path}, {"width", 320},       {"height", 180},      {"fps", 30},
                {"codec", codec}, {"bitrate", 1'000'000}, {"audioBitrate", audioBitrate}, {"audioClips", List{audio}}};
    }

    // Returns once the render has answered, so it can't be used to cancel a render midway. An
    // export must have been opened with start, else the reply is a "state" error.
    ui::MethodReply render(ExportChannel& channel, qint64 lengthMs) {
        return channel.call("renderNative", Map{{"scene", scene()}, {"lengthMs", lengthMs}, {"mediaRoot", media->path()}});
    }

    // The names in the folder besides those given: what an export left behind.
    static QStringList leftovers(const QTemporaryDir& folder) {
        // Hidden files are listed too, so a partial file under a dotted name would show. Finished
        // exports are part of the list.
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    static inline QTemporaryDir* media = nullptr;
    QTemporaryDir out;
};

}  // namespace

TEST_F(ExportChannelTest, EachCodecWritesItsContainerWithPicturesAndSound) {
    struct Case {
        const char* codec;
        const char* file;
        // A brand has four characters, hence the two spaces after "qt".
        const char* brand;
        const char* videoCodec;
        const char* detail;
    };
    for (const Case c : {Case{"h264", "a.mp4", "isom", "h264", "High"}, Case{"hevc", "b.mp4", "isom", "hevc", "hvc1"},
                         Case{"prores", "c.mov", "qt  ", "prores", "yuv422p10le"}}) {
        SCOPED_TRACE(c.codec);
        ExportChannel channel;
        const QString path = out.filePath(c.file);
        ASSERT_TRUE(channel.call("start", start(path, c.codec)).isSuccess());
        EXPECT_EQ(render(channel, 2000).value(), ui::ChannelValue("ok"));
        const ui::MethodReply finished = channel.call("finish");
        ASSERT_TRUE(finished.isSuccess()) << finished.error().message.toStdString();

        const Probe file = probe(path);
        EXPECT_EQ(file.format.value("tags").toObject().value("major_brand").toString(), c.brand);
        const QJsonObject video = file.stream("video");
        EXPECT_EQ(video.value("codec_name").toString(), c.videoCodec);
        // Each codec is told by another field: the profile for h264, the codec tag for hevc, the
        // pixel format for prores. A match in one of the three is enough.
        EXPECT_TRUE(video.value("profile").toString() == c.detail || video.value("codec_tag_string").toString() == c.detail ||
                    video.value("pix_fmt").toString() == c.detail);
        EXPECT_EQ(video.value("width").toInt(), 320);
        EXPECT_EQ(video.value("height").toInt(), 180);
        // 2000 ms at 30 frames a second are 60 frames; ffprobe gives the count as text.
        EXPECT_EQ(video.value("nb_read_frames").toString(), "60");
        EXPECT_EQ(video.value("color_primaries").toString(), "bt709");
        EXPECT_NEAR(file.duration(), 2.0, 0.05);
        const QJsonObject audio = file.stream("audio");
        EXPECT_EQ(audio.value("codec_name").toString(), "aac");
        // The source has 48,000 samples a second, so the export has converted the sound.
        EXPECT_EQ(audio.value("sample_rate").toString(), "44100");
        EXPECT_EQ(audio.value("channels").toInt(), 2);
        // The cases share one folder and their files start with a, b and c, so 1, 2 and 3 files
        // are expected. A partial file left beside them would raise the count.
        EXPECT_EQ(leftovers(out).size(), 1 + (c.file[0] - 'a'));
    }
    // The last progress report is the whole.
    ExportChannel channel;
    // 1001 ms at 30 frames a second are 30.03 frames, rounded up to 31, so the last started frame
    // is drawn too.
    ASSERT_TRUE(channel.call("start", start(out.filePath("d.mp4"), "h264", 0)).isSuccess());
    EXPECT_EQ(render(channel, 1001).value(), ui::ChannelValue("ok"));
    ASSERT_FALSE(channel.progress.empty());
    EXPECT_EQ(channel.progress.back(), (ui::ChannelValue(Map{{"fraction", 1.0}, {"frame", 31}, {"total", 31}})));
    ASSERT_TRUE(channel.call("finish").isSuccess());
    const Probe silent = probe(out.filePath("d.mp4"));
    EXPECT_EQ(silent.stream("video").value("nb_read_frames").toString(), "31");
    EXPECT_TRUE(silent.stream("audio").isEmpty());
}

TEST_F(ExportChannelTest, FrameTimesAndCounts) {
    EXPECT_EQ(NativeExportRender::frameCount(10'000, 30), 300);
    EXPECT_EQ(NativeExportRender::frameCount(1001, 30), 31);
    EXPECT_EQ(NativeExportRender::frameCount(0, 30), 0);
    // Times are cut to whole milliseconds: 33.3 gives 33 and 66.7 gives 66. Frame 3 is at 100, not
    // 99, so the cut-off parts don't add up from frame to frame.
    const std::vector<qint64> times{NativeExportRender::frameTimeMs(0, 30), NativeExportRender::frameTimeMs(1, 30),
                                    NativeExportRender::frameTimeMs(2, 30), NativeExportRender::frameTimeMs(3, 30),
                                    NativeExportRender::frameTimeMs(3, 24)};
    EXPECT_EQ(times, (std::vector<qint64>{0, 33, 66, 100, 125}));
}

TEST_F(ExportChannelTest, CallsOutOfTurnOrIllFormedAreRefusedAndLeaveTheExportAlone) {
    ExportChannel channel;
    // Four bytes for each pixel, 230,400 in all; a frame of another length is refused below.
    const QByteArray frame(320 * 180 * 4, char(0x80));
    // With no export open, frames and finish are refused as "state", while cancel succeeds with
    // nothing to cancel.
    EXPECT_EQ(errorCode(channel.call("appendFrame", Map{{"timeMs", 0}, {"rgba", frame}})), "state");
    EXPECT_EQ(errorCode(channel.call("finish")), "state");
    EXPECT_TRUE(channel.call("cancel").isSuccess());
    EXPECT_TRUE(channel.call("thumbnail").isNotImplemented());

    const QString path = out.filePath("frames.mp4");
    ASSERT_TRUE(channel.call("start", start(path, "h264", 0)).isSuccess());
    // Each map spoils one field of a valid start, so the "args" error can be laid to that field.
    // They name the path of the open export, which a refused start must leave untouched.
    Map noFps = start(path, "h264");
    noFps.erase("fps");
    Map oddWidth = start(path, "h264");
    oddWidth["width"] = 321;
    Map tiny = start(path, "h264");
    tiny["height"] = 8;
    Map fast = start(path, "h264");
    fast["fps"] = 241;
    for (const Map& arguments : {noFps, oddWidth, tiny, fast}) EXPECT_EQ(errorCode(channel.call("start", arguments)), "args");
    EXPECT_EQ(errorCode(channel.call("appendFrame", Map{{"timeMs", 0}, {"rgba", frame.left(100)}})), "args");
    EXPECT_EQ(errorCode(channel.call("appendFrame", Map{{"timeMs", 0}})), "args");
    EXPECT_EQ(errorCode(channel.call("renderNative", Map{{"scene", scene()}, {"lengthMs", 1000}})), "args");
    // The export opened first still takes frames, in the order they come.
    std::vector<std::optional<ui::MethodReply>> replies(3);
    for (int i = 0; i < 3; ++i) channel.send("appendFrame", Map{{"timeMs", i * 33}, {"rgba", frame}}, replies[i]);
    // The frames are sent without waiting in between. Waiting for the last reply covers the others
    // only because replies come in the order of the calls.
    ASSERT_TRUE(runUntil([&] { return replies[2].has_value(); }));
    for (const auto& reply : replies) EXPECT_TRUE(reply->isSuccess());
    ASSERT_TRUE(channel.call("finish").isSuccess());
    EXPECT_EQ(errorCode(channel.call("finish")), "state");
    EXPECT_EQ(probe(path).stream("video").value("nb_read_frames").toString(), "3");
    EXPECT_EQ(leftovers(out), QStringList{"frames.mp4"});

    // An export without a frame is a failure, and leaves nothing behind.
    ASSERT_TRUE(channel.call("start", start(out.filePath("empty.mp4"), "h264")).isSuccess());
    // Here an export is open but empty, so the code is "finish" and not "state".
    EXPECT_EQ(errorCode(channel.call("finish")), "finish");
    EXPECT_EQ(leftovers(out), QStringList{"frames.mp4"});
}

TEST_F(ExportChannelTest, CancelStopsTheRenderAndKeepsTheOlderFile) {
    const QString path = out.filePath("kept.mp4");
    {
        // The block closes the file, so its content is on disk before the export starts on the
        // same path.
        QFile older(path);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("older");
    }
    ExportChannel channel;
    ASSERT_TRUE(channel.call("start", start(path, "h264")).isSuccess());
    std::optional<ui::MethodReply> rendered;
    // 600,000 ms are 18,000 frames, enough for the render to be still running when the calls below
    // arrive.
    channel.send("renderNative", Map{{"scene", scene()}, {"lengthMs", 600'000}, {"mediaRoot", media->path()}}, rendered);
    ASSERT_TRUE(runUntil([&] { return !channel.progress.empty(); }));
    // A second render during the first is refused and doesn't disturb it.
    EXPECT_EQ(errorCode(render(channel, 1000)), "state");
    EXPECT_TRUE(channel.call("cancel").isSuccess());
    ASSERT_TRUE(runUntil([&] { return rendered.has_value(); }));
    // A cancelled render answers with a value, not with an error, so callers must tell "cancelled"
    // from "ok".
    EXPECT_EQ(rendered->value(), ui::ChannelValue("cancelled"));
    drainEvents();
    EXPECT_EQ(leftovers(out), QStringList{"kept.mp4"});
    QFile older(path);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), "older");

    // A new start while an export renders cancels it first.
    ASSERT_TRUE(channel.call("start", start(path, "h264")).isSuccess());
    // The slot is emptied as it is passed, for the "cancelled" of the first render would otherwise
    // end the wait for this one at once.
    channel.send("renderNative", Map{{"scene", scene()}, {"lengthMs", 600'000}, {"mediaRoot", media->path()}}, rendered = std::nullopt);
    ASSERT_TRUE(runUntil([&] { return channel.progress.size() > 1; }));
    ASSERT_TRUE(channel.call("start", start(out.filePath("next.mp4"), "h264")).isSuccess());
    ASSERT_TRUE(runUntil([&] { return rendered.has_value(); }));
    EXPECT_EQ(rendered->value(), ui::ChannelValue("cancelled"));
}

TEST_F(ExportChannelTest, AnExportLetGoWhileItRendersLeavesNoPartialFile) {
    {
        ExportChannel channel;
        ASSERT_TRUE(channel.call("start", start(out.filePath("gone.mp4"), "h264")).isSuccess());
        std::optional<ui::MethodReply> rendered;
        channel.send("renderNative", Map{{"scene", scene()}, {"lengthMs", 600'000}, {"mediaRoot", media->path()}}, rendered);
        // Progress proves that the render is under way before the channel is destroyed at the end
        // of the block, with neither finish nor cancel called.
        ASSERT_TRUE(runUntil([&] { return !channel.progress.empty(); }));
    }
    drainEvents();
    EXPECT_EQ(leftovers(out), QStringList());
}

TEST_F(ExportChannelTest, SizesUpToTheCodecsLargestSideAreTakenAndFailuresComeByKind) {
    ExportChannel channel;
    for (const char* codec : {"h264", "hevc", "prores"}) {
        SCOPED_TRACE(codec);
        Map wide = start(out.filePath("wide.mp4"), codec, 0);
        wide["width"] = 9600;
        wide["height"] = 1080;
        EXPECT_TRUE(channel.call("start", wide).isSuccess());
        EXPECT_TRUE(channel.call("cancel").isSuccess());
        Map beyond = wide;
        // 16386 is even, so the refusal is not for an odd side, and it has a code of its own,
        // apart from "args".
        beyond["width"] = 16386;
        beyond["height"] = 64;
        EXPECT_EQ(errorCode(channel.call("start", beyond)), "codecSize");
    }
    EXPECT_EQ(errorCode(channel.call("start", start(out.filePath("missing/clip.mp4"), "h264"))), "folderGone");
    drainEvents();
    EXPECT_EQ(leftovers(out), QStringList());
}

TEST_F(ExportChannelTest, AFullDiskWithSoundOnEndsTheRenderBeforeTheNextFrame) {
    ExportChannel channel;
    ASSERT_TRUE(channel.call("start", start(out.filePath("full.mp4"), "h264")).isSuccess());
    // Declared outside the block, so that the file size limit is lifted before the reply is
    // checked and the export cancelled.
    ui::MethodReply rendered = ui::MethodReply::failure("test", "no reply");
    {
        // Ten minutes of frames into a file that cannot grow past 256 KB.
        const FileSizeLimit full(256 * 1024);
        rendered = render(channel, 600'000);
    }
    EXPECT_EQ(errorCode(rendered), "diskFull") << (rendered.isError() ? rendered.error().message.toStdString() : "");
    // The render stopped at the failure, not at the end.
    const qint64 drawn = channel.progress.empty() ? 0 : channel.progress.back().value("frame").asInt().value_or(0);
    EXPECT_LT(drawn, 1000);
    // The failed export still takes a cancel, and afterwards no partial file may remain.
    EXPECT_TRUE(channel.call("cancel").isSuccess());
    drainEvents();
    EXPECT_EQ(leftovers(out), QStringList());
}

TEST_F(ExportChannelTest, TheSoundIsWrittenInStepWithThePictures) {
    ExportChannel channel;
    const QString path = out.filePath("interleaved.mp4");
    ASSERT_TRUE(channel.call("start", start(path, "h264")).isSuccess());
    ASSERT_TRUE(render(channel, 3000).isSuccess());
    ASSERT_TRUE(channel.call("finish").isSuccess());
    // The packets in the file's order: never more than a second of one stream before the other.
    QProcess ffprobe;
    // Without the section name each line is just the stream's number and the time, such as
    // "0,1.033".
    ffprobe.start("ffprobe", {"-v", "error", "-show_entries", "packet=stream_index,pts_time", "-of", "csv=p=0", path});
    ASSERT_TRUE(ffprobe.waitForFinished(60'000));
    // The latest time seen in each stream, indexed by the stream's number, so the file may hold
    // only streams 0 and 1.
    double latest[2] = {0, 0};
    int packets = 0;
    for (const QByteArray& line : ffprobe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        // The output ends with a line break, so the last piece is empty and has no second field.
        if (fields.size() < 2) continue;
        const int stream = fields[0].toInt();
        latest[stream] = fields[1].toDouble();
        // The sound (a two-second clip) ends before the pictures.
        if (latest[0] > 0.5 && latest[1] > 0.5 && latest[0] < 1.8) {
            EXPECT_LT(std::abs(latest[0] - latest[1]), 1.0) << "packet " << packets;
        }
        ++packets;
    }
    // The pictures alone make 90 packets, 3 s at 30 a second, so more than 90 means that sound was
    // read too.
    EXPECT_GT(packets, 90);
    EXPECT_NEAR(probe(path).stream("audio").value("duration").toString().toDouble(), 2.0, 0.1);
}
