#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QProcess>

#include <cmath>

namespace brivon::testing {

// RMS of what the default output of the test's PulseAudio server (its null sink) plays over half
// a second; -1 when nothing could be recorded.
inline double playedLevel() {
    QProcess recorder;
    recorder.start("parec", {"-d", "test_out.monitor", "--raw", "--format=s16le", "--channels=1", "--rate=48000"});
    if (!recorder.waitForStarted()) return -1;
    QByteArray data;
    runUntil(
        [&] {
            data += recorder.readAllStandardOutput();
            return data.size() >= 48000;
        },
        std::chrono::seconds(5));
    recorder.kill();
    recorder.waitForFinished();
    const auto* samples = reinterpret_cast<const qint16*>(data.constData());
    const qsizetype count = data.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) / 32768 : -1;
}

}  // namespace brivon::testing
