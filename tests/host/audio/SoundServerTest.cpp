// The live input while the sound server goes away, comes back or stops answering.
#include "HostLaunch.h"
#include "LogCapture.h"
#include "PlayedLevel.h"
#include "TestSoundServer.h"
#include "TestSupport.h"
#include "audio/AudioCaptureQueue.h"
#include "audio/AudioInput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

namespace brivon::testing {
namespace {

using host::AudioCaptureQueue;
using host::AudioInput;
using host::AudioInputStatuses;

bool logged(const LogCapture& log, const QString& text) {
    const QStringList lines = log.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(text); });
}

// The capture's stream ends with the server; the capture started again on the changed
// configuration finds no server, as one of a device that went finds no device.
TEST(SoundServerLoss, LiveInputBecomesUnavailableAndTheProgramGoesOn) {
    const LogCapture log;
    AudioInput input;
    std::optional<AudioInputStatuses> answered;
    input.setSources({{.id = ""}}, [&](AudioInputStatuses statuses) { answered = std::move(statuses); });
    ASSERT_TRUE(runUntil([&] { return answered.has_value(); }));
    ASSERT_EQ(*answered, (AudioInputStatuses{{"", "ok"}}));
    ASSERT_TRUE(input.isRunning());

    ASSERT_TRUE(TestSoundServer::kill());
    // The start's answer names the device it failed on.
    EXPECT_TRUE(runUntil([&] {
        return logged(log, QStringLiteral("entrada de áudio: configuração mudou, reiniciando")) &&
               logged(log, QStringLiteral("entrada de áudio (padrão): sem servidor de som"));
    })) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(input.isRunning());
}

// Started again on the same socket, the server is found again and its default followed, not the
// first input Qt lists (test_in): at once, and after Qt's own one reconnect (3 s after the loss).
TEST(SoundServerReturn, TheDefaultIsFollowedAgainOnceTheServerIsBack) {
    setServerDefault(QStringLiteral("test_silence"));
    AudioCaptureQueue queue(std::make_shared<std::atomic<int>>(0), AudioCaptureQueue::defaultRestartDelay,
                            std::chrono::milliseconds(100));
    ASSERT_EQ(queue.apply({{.id = ""}}), (AudioInputStatuses{{"", "ok"}}));
    ASSERT_TRUE(runUntil([] { return sourcesOfThisProcess() == std::set<QString>{QStringLiteral("test_silence")}; }))
        << "captured from " << capturedFrom();

    for (const std::chrono::milliseconds away : {std::chrono::milliseconds(0), std::chrono::milliseconds(3500)}) {
        ASSERT_TRUE(TestSoundServer::kill());
        runUntil([] { return false; }, away);
        ASSERT_TRUE(TestSoundServer::startAgain());
        setServerDefault(QStringLiteral("test_silence"));
        EXPECT_TRUE(runUntil([] { return sourcesOfThisProcess() == std::set<QString>{QStringLiteral("test_silence")}; }))
            << "away " << away.count() << " ms; captured from " << capturedFrom();
        setServerDefault(QStringLiteral("test_in_mono"));
        EXPECT_TRUE(runUntil([] { return sourcesOfThisProcess() == std::set<QString>{QStringLiteral("test_in_mono")}; }))
            << "away " << away.count() << " ms; captured from " << capturedFrom();
        setServerDefault(QStringLiteral("test_silence"));
    }
}

// Switched on again while the server is frozen, the live input waits a bounded time for an answer
// that does not come: the capture says so and the program ends when asked.
TEST(SoundServerFrozen, TheProgramQuitsWhileTheServerStaysFrozen) {
    static_assert(AudioInput::stopBound < hangBound);
    QTemporaryDir runtime;
    QTemporaryDir work;
    QFile(work.filePath(QStringLiteral("listen.brvn"))).open(QIODevice::WriteOnly);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("BRIVON_OUTPUT"));
    environment.remove(QStringLiteral("BRIVON_WINDOW"));
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Brivon", "Brivon").setValue("preferences/nativeOutput", false);

    Launch program(environment, work.path(), {QStringLiteral("listen.brvn")}, Launch::Logs::collected);
    ASSERT_TRUE(program.waitForLine(QStringLiteral("audio ok"))) << program.output().toStdString();
    ASSERT_TRUE(TestSoundServer::freeze());
    const auto thaw = qScopeGuard([] { TestSoundServer::thaw(); });
    Launch again(environment, work.path(), {QStringLiteral("listen.brvn")});
    ASSERT_TRUE(again.waitForExit());
    ASSERT_TRUE(program.waitForLine(QStringLiteral("audio asked 2"))) << program.output().toStdString();
    EXPECT_TRUE(program.waitForLine(QStringLiteral("audio unavailable"))) << program.output().toStdString();

    program.terminate();
    ASSERT_TRUE(program.waitForExit()) << program.output().toStdString();
    EXPECT_EQ(program.exitCode(), 0) << program.output().toStdString();
    EXPECT_FALSE(program.output().contains(QStringLiteral("a captura não parou"))) << program.output().toStdString();
}

// A capture given up while the frozen server was still making its stream is ended once the server
// answers: it never records on at the server without its owner.
TEST(SoundServerFrozen, ACaptureGivenUpWhileTheServerWasFrozenEndsWhenItAnswers) {
    AudioCaptureQueue queue(std::make_shared<std::atomic<int>>(0), AudioCaptureQueue::defaultRestartDelay,
                            std::chrono::milliseconds(100));
    const AudioInputStatuses ok{{"", "ok"}};
    ASSERT_EQ(queue.apply({{.id = ""}}), ok);
    ASSERT_TRUE(runUntil([] { return sourceOutputEntriesOfThisProcess().size() == 1; }));
    ASSERT_TRUE(TestSoundServer::freeze());
    {
        const auto thaw = qScopeGuard([] { TestSoundServer::thaw(); });
        queue.apply({});
        EXPECT_NE(queue.apply({{.id = ""}}), ok) << "the frozen server made a stream";
    }
    // Made after the given-up one on the same connection: once it records, the server has answered
    // the other too.
    ASSERT_EQ(queue.apply({{.id = ""}}), ok);
    EXPECT_TRUE(runUntil([] { return sourceOutputEntriesOfThisProcess().size() == 1; }))
        << sourceOutputEntriesOfThisProcess().size() << " capture streams at the server";
}

// Several programs at a time, for each kill meets each of them at its own moment.
constexpr int programsAtOnce = 3;
// Each program's video sounds a tone of its own, so that the sink's monitor tells them apart and
// from the timeline's tone.
constexpr std::array<double, programsAtOnce> videoTones{440, 550, 660};
constexpr double timelineTone = 300;

// The launcher's media, made once: a folder for each program with its looping video, the timeline
// sound and the files that start the live input or the sound.
const QTemporaryDir& soundMedia() {
    static const QTemporaryDir folder = [] {
        QTemporaryDir made;
        const auto make = [&](const QStringList& arguments) {
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments);
            return ffmpeg.waitForFinished(int(hangBound.count())) && ffmpeg.exitCode() == 0;
        };
        bool ok = make({"-f", "lavfi", "-i", QStringLiteral("sine=frequency=%1:sample_rate=48000").arg(timelineTone), "-t",
                           "30", made.filePath("tone.wav")});
        for (int i = 0; i < programsAtOnce; ++i) {
            const QDir program(made.filePath(QString::number(i)));
            QDir().mkpath(program.path());
            ok = ok && make({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
                                   QStringLiteral("sine=frequency=%1:sample_rate=48000").arg(videoTones[i]), "-t", "3", "-c:v",
                                   "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", program.filePath("clip.mp4")});
            ok = ok && QFile::link(made.filePath("tone.wav"), program.filePath("tone.wav"));
            for (const char* name : {"listen.brvn", "sound.brvn"}) QFile(program.filePath(name)).open(QIODevice::WriteOnly);
        }
        if (!ok) ADD_FAILURE() << "ffmpeg made no media";
        return made;
    }();
    return folder;
}

// The launcher with folders of its own, so that several run side by side on the one server: with
// the live input on, or with its video's and the timeline's sound playing, or both.
class SoundProgram {
public:
    enum Use { liveInput = 1, sound = 2 };

    SoundProgram(int uses, int index) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* folder : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            environment.insert(QString::fromLatin1(folder), home_.filePath(QString::fromLatin1(folder)));
        for (const char* folder : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            QDir().mkpath(home_.filePath(QString::fromLatin1(folder)));
        QFile::setPermissions(home_.filePath(QStringLiteral("XDG_RUNTIME_DIR")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.remove(QStringLiteral("BRIVON_OUTPUT"));
        environment.remove(QStringLiteral("BRIVON_WINDOW"));
        QSettings(home_.filePath(QStringLiteral("XDG_CONFIG_HOME/Brivon/Brivon.ini")), QSettings::IniFormat)
            .setValue("preferences/nativeOutput", false);
        QStringList files;
        if (uses & liveInput) files << QStringLiteral("listen.brvn");
        if (uses & sound) files << QStringLiteral("sound.brvn");
        launch_ = std::make_unique<Launch>(environment, soundMedia().filePath(QString::number(index)), files, Launch::Logs::collected);
        uses_ = uses;
    }

    // The live input captures and the sound plays.
    bool started() {
        return (!(uses_ & liveInput) || launch_->waitForLine(QStringLiteral("audio ok"))) &&
               (!(uses_ & sound) || launch_->waitForLine(QStringLiteral("sound playing")));
    }
    Launch& launch() { return *launch_; }
    std::string output() const { return launch_->output().toStdString(); }

private:
    QTemporaryDir home_;
    std::unique_ptr<Launch> launch_;
    int uses_ = 0;
};

// Starts programsAtOnce programs of `uses` side by side; none when one did not start.
std::vector<std::unique_ptr<SoundProgram>> startPrograms(int uses) {
    std::vector<std::unique_ptr<SoundProgram>> programs;
    for (int i = 0; i < programsAtOnce; ++i) programs.push_back(std::make_unique<SoundProgram>(uses, i));
    for (const auto& program : programs) {
        if (program->started()) continue;
        ADD_FAILURE() << "did not start:\n" << program->output();
        return {};
    }
    return programs;
}

// Each ends with status 0 when asked to quit.
void quitEach(const std::vector<std::unique_ptr<SoundProgram>>& programs) {
    for (const auto& program : programs) program->launch().terminate();
    for (const auto& program : programs) {
        ASSERT_TRUE(program->launch().waitForExit()) << program->output();
        EXPECT_EQ(program->launch().exitCode(), 0) << program->output();
    }
}

// Qt's sound back end handles the loss on the main thread while the capture ends its stream: the
// programs live through kills at random moments and quit as asked.
TEST(SoundServerKilled, TheShowLivesThroughKillsUnderLiveInputAndPlayingSound) {
    constexpr int rounds = 5;
    for (int round = 0; round < rounds && !::testing::Test::HasFailure(); ++round) {
        const auto programs = startPrograms(SoundProgram::liveInput | SoundProgram::sound);
        ASSERT_FALSE(programs.empty());
        // Each video sounds at the sink, as the app's do (a tone at an eighth of full scale).
        ASSERT_TRUE(PlayedSound().tonesHeard({videoTones.begin(), videoTones.end()}, 0.03)) << "round " << round;
        runUntil([] { return false; }, std::chrono::milliseconds(QRandomGenerator::global()->bounded(800)));
        ASSERT_TRUE(TestSoundServer::kill());
        // Each capture has met the loss once it starts again on what is left.
        for (const auto& program : programs)
            EXPECT_TRUE(program->launch().waitForText(QStringLiteral("configuração mudou, reiniciando"))) << program->output();
        ASSERT_TRUE(TestSoundServer::startAgain());
        runUntil([] { return false; }, std::chrono::milliseconds(500));
        for (const auto& program : programs) EXPECT_TRUE(program->launch().running()) << "round " << round << ":\n" << program->output();
        quitEach(programs);
    }
}

// The static objects' teardown after the windows closed would end Qt's sound back end while
// libpulse may still be busy in its loop: quits with the live input on, and with only sound played.
TEST(SoundServerQuit, EveryQuitAfterSoundWasUsedEndsWithStatusZero) {
    constexpr int rounds = 3;
    for (const int uses : {int(SoundProgram::liveInput), int(SoundProgram::sound)}) {
        for (int round = 0; round < rounds && !::testing::Test::HasFailure(); ++round) {
            const auto programs = startPrograms(uses);
            ASSERT_FALSE(programs.empty());
            runUntil([] { return false; }, std::chrono::milliseconds(QRandomGenerator::global()->bounded(300)));
            quitEach(programs);
        }
    }
}

}  // namespace
}  // namespace brivon::testing
