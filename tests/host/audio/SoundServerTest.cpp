// The live input while the sound server goes away, comes back or stops answering.
#include "HostLaunch.h"
#include "LogCapture.h"
#include "TestSoundServer.h"
#include "TestSupport.h"
#include "audio/AudioCaptureQueue.h"
#include "audio/AudioInput.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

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

// Qt's sound back end drops the capture's stream when the server goes; the capture started again on
// the changed configuration finds no server, as one of a device that went finds no device.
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
               logged(log, QStringLiteral("entrada de áudio (test_in): "));
    })) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(input.isRunning());
}

// Whether this process's clients at the server are the one that follows its default input, and
// Qt's back end.
bool bothConnected() {
    const QStringList clients = serverEntriesOfThisProcess(QStringLiteral("clients"));
    const auto follower = [](const QString& client) { return client.contains(QStringLiteral("application.name = \"Brivon\"")); };
    return std::any_of(clients.begin(), clients.end(), follower) && !std::all_of(clients.begin(), clients.end(), follower);
}

// Started again on the same socket, the server is found again and its default followed, not the
// first input Qt lists (test_in).
TEST(SoundServerReturn, TheDefaultIsFollowedAgainOnceTheServerIsBack) {
    setServerDefault(QStringLiteral("test_silence"));
    AudioCaptureQueue queue(std::make_shared<std::atomic<int>>(0), AudioCaptureQueue::defaultRestartDelay,
                            AudioCaptureQueue::defaultWatchInterval, std::chrono::milliseconds(100));
    queue.watchDevices();
    ASSERT_EQ(queue.apply({{.id = ""}}), (AudioInputStatuses{{"", "ok"}}));
    ASSERT_TRUE(runUntil([] { return sourcesOfThisProcess() == std::set<QString>{QStringLiteral("test_silence")}; }))
        << "captured from " << capturedFrom();

    QElapsedTimer away;
    away.start();
    ASSERT_TRUE(TestSoundServer::kill());
    ASSERT_TRUE(TestSoundServer::startAgain());
    // Qt's back end connects again once, 3 s after it lost the server: a server back later than
    // that (a machine too loaded to start it in time) is never found by Qt, whatever we do.
    if (away.elapsed() > 2500)
        GTEST_SKIP() << "the server took " << away.elapsed() << " ms to come back, past Qt's one reconnect";
    EXPECT_TRUE(runUntil(bothConnected))
        << serverEntriesOfThisProcess(QStringLiteral("clients")).join(QStringLiteral("\n\n")).toStdString();

    setServerDefault(QStringLiteral("test_in_mono"));
    EXPECT_TRUE(runUntil([] { return sourcesOfThisProcess() == std::set<QString>{QStringLiteral("test_in_mono")}; }))
        << "captured from " << capturedFrom();
}

// Switched on again while the server is frozen, the live input waits inside Qt's sound back end
// for an answer that does not come: the program still ends when asked, within the bound it gives
// that wait.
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

    program.terminate();
    ASSERT_TRUE(program.waitForExit()) << program.output().toStdString();
    EXPECT_EQ(program.exitCode(), 0) << program.output().toStdString();
    EXPECT_TRUE(program.output().contains(QStringLiteral("a captura não parou"))) << program.output().toStdString();
}

}  // namespace
}  // namespace brivon::testing
