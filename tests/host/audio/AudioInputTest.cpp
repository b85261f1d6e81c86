#include "TestSoundServer.h"
#include "TestSupport.h"
#include "audio/AudioCaptureQueue.h"
#include "audio/AudioInputPlugin.h"
#include "brivon_engine.h"
#include "uiengine/MethodChannel.h"
#include "uiengine/UiEngine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>

#include <chrono>
#include <cmath>
#include <numbers>
#include <set>

using namespace brivon;
using brivon::host::AudioInput;
using brivon::host::AudioInputPlugin;
using brivon::host::AudioInputStatuses;
using brivon::host::MicrophonePermission;
using brivon::testing::await;
using brivon::testing::capturedFrom;
using brivon::testing::run;
using brivon::testing::runUntil;
using brivon::testing::serverDefault;
using brivon::testing::setServerDefault;
using brivon::testing::sourceOutputEntriesOfThisProcess;
using brivon::testing::sourcesOfThisProcess;
using Map = ui::ChannelValue::Map;
using List = ui::ChannelValue::List;

namespace {

int sourceOutputsOfThisProcess() {
    return int(sourceOutputEntriesOfThisProcess().size());
}

// What is still open, for a failure's message.
std::string openStreams() {
    return sourceOutputEntriesOfThisProcess().join(QStringLiteral("\n\n")).toStdString();
}

// The server forgets a closed stream a moment after the client closes it, later on a busy
// machine: the count once no more than `expected` are left, or the last one seen when more stay.
int sourceOutputsDownTo(int expected) {
    int count = -1;
    runUntil([&] { return (count = sourceOutputsOfThisProcess()) <= expected; });
    return count;
}

brv_audio_state reading(const char* source) {
    brv_audio_state state{};
    brv_audio_source_read(source, &state);
    return state;
}

// A mono 16-bit WAV at 48 kHz: a quiet high tone under a 100 Hz bass click every 0.5 s.
void writeClickTrack(const QString& path, double seconds) {
    constexpr int rate = 48000;
    QByteArray data;
    const int count = int(seconds * rate);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        const double sinceClick = std::fmod(t, 0.5);
        double sample = 0.01 * std::sin(2 * std::numbers::pi * 5000 * t);
        if (sinceClick < 0.06) sample += 0.9 * std::sin(2 * std::numbers::pi * 100 * sinceClick);
        const qint16 value = qToLittleEndian(qint16(std::lround(std::clamp(sample, -1.0, 1.0) * 32767)));
        data.append(reinterpret_cast<const char*>(&value), 2);
    }
    QByteArray header("RIFF");
    auto put32 = [&header](quint32 v) { v = qToLittleEndian(v); header.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&header](quint16 v) { v = qToLittleEndian(v); header.append(reinterpret_cast<const char*>(&v), 2); };
    put32(quint32(36 + data.size()));
    header.append("WAVEfmt ");
    put32(16), put16(1), put16(1), put32(rate), put32(rate * 2), put16(2), put16(16);
    header.append("data");
    put32(quint32(data.size()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(header + data);
}

class AudioCapture : public ::testing::Test {
protected:
    void TearDown() override {
        setSources(List{});
        run(QStringLiteral("bash"), {QStringLiteral(BRIVON_TESTENV "/audio-signal.sh"), QStringLiteral("off")});
    }

    ui::ChannelValue call(const QString& method, const ui::ChannelValue& arguments = {}) {
        return await(ui::MethodChannel(AudioInputPlugin::channelName, engine.appMessenger()).invokeMethod(method, arguments));
    }
    ui::ChannelValue setSources(const ui::ChannelValue& sources) { return call(QStringLiteral("setSources"), sources); }

    ui::UiEngine engine{QStringLiteral("brivon-audio-test"), {}};
    AudioInputPlugin plugin{engine.hostMessenger()};
};

class RefusedMicrophone : public MicrophonePermission {
public:
    void request(std::function<void(bool)> answer) override { answer(false); }
};

}  // namespace

TEST_F(AudioCapture, DevicesAreTheServersInputsWithTheirRealChannelCounts) {
    const ui::ChannelValue devices = call(QStringLiteral("devices"));
    std::map<QString, std::int64_t> channels;
    for (const ui::ChannelValue& device : devices.list()) {
        EXPECT_FALSE(device.value(QStringLiteral("name")).asString().value_or(QString()).isEmpty());
        channels[*device.value(QStringLiteral("id")).asString()] = *device.value(QStringLiteral("channels")).asInt();
    }
    EXPECT_EQ(channels, (std::map<QString, std::int64_t>{{"test_in", 2}, {"test_in_mono", 1}, {"test_silence", 2}}));
    EXPECT_THROW(call(QStringLiteral("louder")), ui::MethodNotImplemented);
}

TEST_F(AudioCapture, TheDefaultSourceHearsASineAsBassAndAnEmptyListClosesTheStream) {
    EXPECT_EQ(setSources(List{Map{{"id", ""}}}), ui::ChannelValue(Map{{"", "ok"}}));
    EXPECT_TRUE(plugin.input().isRunning());
    EXPECT_EQ(sourceOutputsDownTo(1), 1);
    const QString module = run(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-sine"),
                                                         QStringLiteral("sink=test_feed"), QStringLiteral("frequency=100")});
    ASSERT_FALSE(module.isEmpty());
    // The first blocks still hold the sine's start: a reading of later ones, while they come.
    EXPECT_TRUE(runUntil([] { return reading("").fresh == 1; }));
    runUntil([] { return false; }, std::chrono::milliseconds(300));
    brv_audio_state heard{};
    EXPECT_TRUE(runUntil([&] { return (heard = reading("")).fresh == 1; }));
    EXPECT_GT(heard.level, 0.0f);
    EXPECT_GT(heard.bass, heard.mid);
    EXPECT_GT(heard.bass, heard.high);
    run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});

    EXPECT_EQ(setSources(List{}), ui::ChannelValue(Map{}));
    EXPECT_FALSE(plugin.input().isRunning());
    EXPECT_EQ(sourceOutputsDownTo(0), 0) << openStreams();
    EXPECT_EQ(reading("").fresh, 0);
}

TEST_F(AudioCapture, AClickTrackEveryHalfSecondCountsBeatsAt120Bpm) {
    QTemporaryDir dir;
    const QString clicks = dir.filePath(QStringLiteral("clicks.wav"));
    writeClickTrack(clicks, 6);
    ASSERT_EQ(setSources(List{Map{{"id", ""}}}), ui::ChannelValue(Map{{"", "ok"}}));
    const std::uint32_t before = reading("").beats;
    run(QStringLiteral("bash"), {QStringLiteral(BRIVON_TESTENV "/audio-signal.sh"), QStringLiteral("play"), clicks});
    EXPECT_TRUE(runUntil([&] { return reading("").beats >= before + 6 && reading("").bpm > 0; }));
    EXPECT_NEAR(reading("").bpm, 120.0f, 3.0f);
}

TEST_F(AudioCapture, SourcesGetTheirOwnAnswersAndShareTheDefaultDevicesCapture) {
    const QString longId(64, QLatin1Char('x'));
    List sources{Map{{"id", ""}}, Map{{"id", "kick"}, {"device", "test_in"}, {"channels", List{0}}},
                 Map{{"id", "gone"}, {"device", "no_such_input"}}, Map{{"id", longId}},
                 // The first of two equal ids counts.
                 Map{{"id", "kick"}, {"device", "no_such_input"}}};
    EXPECT_EQ(setSources(sources),
              ui::ChannelValue(Map{{"", "ok"}, {"kick", "ok"}, {"gone", "unavailable"}, {longId, "unavailable"}}));
    // The default source and the source naming the default device listen through one stream.
    EXPECT_EQ(sourceOutputsDownTo(1), 1);
    EXPECT_TRUE(runUntil([] { return reading("kick").fresh == 1 && reading("").fresh == 1; }));

    // The engine holds 16 sources: the ones beyond would never be fed.
    List many;
    for (int i = 0; i < 17; ++i) many.emplace_back(Map{{"id", QStringLiteral("s%1").arg(i)}, {"device", "test_in_mono"}});
    const ui::ChannelValue answers = setSources(many);
    EXPECT_EQ(answers.value(QStringLiteral("s15")), ui::ChannelValue("ok"));
    EXPECT_EQ(answers.value(QStringLiteral("s16")), ui::ChannelValue("unavailable"));
    EXPECT_EQ(sourceOutputsDownTo(1), 1);
}

TEST(AudioCaptureRefused, EverySourceIsDeniedAndNothingCaptures) {
    AudioInput input(std::make_shared<RefusedMicrophone>());
    std::optional<AudioInputStatuses> answered;
    input.setSources({{.id = ""}, {.id = "kick", .device = QStringLiteral("test_in")}},
                     [&](AudioInputStatuses statuses) { answered = std::move(statuses); });
    ASSERT_TRUE(runUntil([&] { return answered.has_value(); }));
    EXPECT_EQ(*answered, (AudioInputStatuses{{"", "denied"}, {"kick", "denied"}}));
    EXPECT_FALSE(input.isRunning());
    EXPECT_EQ(sourceOutputsDownTo(0), 0) << openStreams();
}

// Closing a capture runs the sound back end's event processing, which fires a check for stopped
// captures that fell due meanwhile: it must not reopen the capture being closed.
TEST(AudioCaptureClosing, ARestartThatFallsDueWhileCapturesCloseOpensNothing) {
    // Nothing left from before: the count after the apply holds at once, without handling the
    // events that must stay pending.
    ASSERT_EQ(sourceOutputsDownTo(0), 0) << openStreams();
    // The check falls due at once; only the closing handles events before it runs.
    brivon::host::AudioCaptureQueue queue(std::make_shared<std::atomic<int>>(0), std::chrono::milliseconds(0));
    const AudioInputStatuses statuses = queue.apply({{.id = "closing", .device = QStringLiteral("test_in_mono")}});
    ASSERT_EQ(statuses, (AudioInputStatuses{{"closing", "ok"}}));
    ASSERT_EQ(sourceOutputsDownTo(1), 1);
    queue.stopAllNow();
    EXPECT_EQ(sourceOutputsDownTo(0), 0) << openStreams();
}

// A request queued behind another, as the input posts them, comes up while that one closes its
// captures: it runs after it, so that a stop asked last leaves nothing open.
TEST(AudioCaptureClosing, AStopQueuedBehindAnApplyRunsAfterIt) {
    brivon::host::AudioCaptureQueue queue(std::make_shared<std::atomic<int>>(0));
    ASSERT_EQ(queue.apply({{.id = "first", .device = QStringLiteral("test_in_mono")}}),
              (AudioInputStatuses{{"first", "ok"}}));
    ASSERT_EQ(sourceOutputsDownTo(1), 1);
    QMetaObject::invokeMethod(&queue, [&queue] { queue.whenSettled([&queue] { queue.stopAllNow(); }); },
                              Qt::QueuedConnection);
    AudioInputStatuses second;
    queue.whenSettled([&] { second = queue.apply({{.id = "second", .device = QStringLiteral("test_in")}}); });
    EXPECT_EQ(second, (AudioInputStatuses{{"second", "ok"}}));
    EXPECT_EQ(sourceOutputsDownTo(0), 0) << openStreams();
}

namespace {

QMutex loggedLock;
QStringList logged;

void keepAudioLines(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (!message.startsWith(QStringLiteral("[brivon] entrada de áudio"))) return;
    const QMutexLocker locker(&loggedLock);
    logged << message;
}

bool wasLogged(const QString& text) {
    const QMutexLocker locker(&loggedLock);
    return std::any_of(logged.begin(), logged.end(), [&](const QString& line) { return line.contains(text); });
}

// A remapped source of the default input, loaded and unloaded as a show's routing does.
class RemappedSource {
public:
    static constexpr const char* name = "live_remap";

    void load() {
        module_ = run(QStringLiteral("pactl"),
                      {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                       QStringLiteral("source_name=%1").arg(QLatin1String(name)), QStringLiteral("master=test_in"),
                       QStringLiteral("channels=1"), QStringLiteral("channel_map=mono"), QStringLiteral("remix=yes")});
    }
    void unload() {
        if (module_.isEmpty()) return;
        run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module_});
        module_.clear();
    }
    bool loaded() const { return !module_.isEmpty(); }
    ~RemappedSource() { unload(); }

private:
    QString module_;
};

bool listed(const QString& id) {
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    return std::any_of(inputs.begin(), inputs.end(), [&](const QAudioDevice& input) { return input.id() == id.toUtf8(); });
}

}  // namespace

// The sound server moves a stream whose source goes away to another source: the capture of a
// named device must close instead, and open on that device again once it is back.
TEST(AudioDeviceChange, ANamedDeviceThatGoesIsUnavailableAndIsCapturedAgainWhenItComesBack) {
    const QString device = QString::fromLatin1(RemappedSource::name);
    RemappedSource remap;
    remap.load();
    ASSERT_TRUE(remap.loaded());
    ASSERT_TRUE(runUntil([&] { return listed(device); }));
    ASSERT_EQ(sourceOutputsDownTo(0), 0) << openStreams();
    const QtMessageHandler passOn = qInstallMessageHandler(keepAudioLines);
    const auto restore = qScopeGuard([passOn] { qInstallMessageHandler(passOn); });

    AudioInput input;
    std::optional<AudioInputStatuses> answered;
    input.setSources({{.id = "kick", .device = device}}, [&](AudioInputStatuses statuses) { answered = std::move(statuses); });
    ASSERT_TRUE(runUntil([&] { return answered.has_value(); }));
    ASSERT_EQ(*answered, (AudioInputStatuses{{"kick", "ok"}}));
    ASSERT_EQ(sourcesOfThisProcess(), std::set<QString>{device});

    remap.unload();
    EXPECT_TRUE(runUntil([] { return sourceOutputsOfThisProcess() == 0; }))
        << "still captured from " << QStringList(sourcesOfThisProcess().begin(), sourcesOfThisProcess().end()).join(", ").toStdString();
    EXPECT_TRUE(runUntil([&] { return wasLogged(QStringLiteral("entrada de áudio (%1): aparelho não encontrado").arg(device)); }));
    EXPECT_TRUE(wasLogged(QStringLiteral("configuração mudou, reiniciando")));
    EXPECT_FALSE(input.isRunning());

    remap.load();
    ASSERT_TRUE(remap.loaded());
    EXPECT_TRUE(runUntil([&] { return sourcesOfThisProcess() == std::set<QString>{device}; }));
    EXPECT_TRUE(runUntil([&] { return input.isRunning(); }));
}

namespace {

// The server's default as the test environment sets it up.
auto restoreServerDefault() {
    return qScopeGuard([] { setServerDefault(QStringLiteral("test_in")); });
}

// Captures the default input through a new AudioInput, as the live input does.
std::unique_ptr<AudioInput> captureTheDefault() {
    auto input = std::make_unique<AudioInput>();
    std::optional<AudioInputStatuses> answered;
    input->setSources({{.id = ""}}, [&](AudioInputStatuses statuses) { answered = std::move(statuses); });
    if (!runUntil([&] { return answered.has_value(); }) || *answered != AudioInputStatuses{{"", "ok"}}) return nullptr;
    return input;
}

}  // namespace

// test_in is the first input: Qt alone would take it whatever the server's default is.
TEST(AudioDeviceChange, TheDefaultInputIsTheServersDefaultSourceNotTheFirst) {
    ASSERT_EQ(sourceOutputsDownTo(0), 0) << openStreams();
    const auto restore = restoreServerDefault();
    setServerDefault(QStringLiteral("test_silence"));
    ASSERT_EQ(serverDefault(), QStringLiteral("test_silence"));

    const std::unique_ptr<AudioInput> input = captureTheDefault();
    ASSERT_TRUE(input);
    EXPECT_TRUE(runUntil([] { return sourcesOfThisProcess() == std::set<QString>{QStringLiteral("test_silence")}; }))
        << "captured from " << capturedFrom();
}

// The server itself may move a stream that follows its default: the app must open its own capture
// on the new default, as it says.
TEST(AudioDeviceChange, ACaptureOfTheDefaultMovesWhenTheServersDefaultChanges) {
    ASSERT_EQ(sourceOutputsDownTo(0), 0) << openStreams();
    const auto restore = restoreServerDefault();
    setServerDefault(QStringLiteral("test_silence"));
    ASSERT_EQ(serverDefault(), QStringLiteral("test_silence"));
    {
        const QMutexLocker locker(&loggedLock);
        logged.clear();
    }
    const QtMessageHandler passOn = qInstallMessageHandler(keepAudioLines);
    const auto restoreHandler = qScopeGuard([passOn] { qInstallMessageHandler(passOn); });

    const std::unique_ptr<AudioInput> input = captureTheDefault();
    ASSERT_TRUE(input);
    ASSERT_TRUE(runUntil([] { return sourceOutputsOfThisProcess() == 1; })) << openStreams();

    setServerDefault(QStringLiteral("test_in_mono"));
    EXPECT_TRUE(runUntil([] { return wasLogged(QStringLiteral("entrada de áudio test_in_mono: 48000 Hz, 1 canais")); }));
    EXPECT_TRUE(runUntil([] { return sourcesOfThisProcess() == std::set<QString>{QStringLiteral("test_in_mono")}; }))
        << "captured from " << capturedFrom();
    EXPECT_TRUE(runUntil([&] { return input->isRunning(); }));
}
