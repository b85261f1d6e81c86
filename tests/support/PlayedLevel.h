#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace brivon::testing {

// What the default output of the test's PulseAudio server (its null sink) plays, recorded from
// when this is made: a short sound is heard whole even when the machine is too busy to start a
// recorder in time after it began.
class PlayedSound {
public:
    PlayedSound() {
        recorder_.start("parec", {"-d", "test_out.monitor", "--raw", "--format=s16le", "--channels=1", "--rate=48000"});
        // Recording once the monitor delivers: the sink runs all the time, silent or not.
        ready_ = recorder_.waitForStarted() && runUntil([&] {
                     data_ += recorder_.readAllStandardOutput();
                     return !data_.isEmpty() || recorder_.state() == QProcess::NotRunning;
                 }) && !data_.isEmpty();
    }
    ~PlayedSound() {
        recorder_.kill();
        recorder_.waitForFinished();
    }
    PlayedSound(const PlayedSound&) = delete;
    PlayedSound& operator=(const PlayedSound&) = delete;

    bool ready() const { return ready_; }

    // Records on until `heard` holds for one sample (or a hang's bound passes); gives every sample
    // recorded so far.
    template <typename Heard>
    std::vector<qint16> recordedUntil(Heard heard) {
        qsizetype looked = 0;
        bool found = false;
        recordWhileWaiting([&] {
            const auto* samples = reinterpret_cast<const qint16*>(data_.constData());
            for (; !found && looked < data_.size() / 2; ++looked) found = heard(samples[looked]);
            return found;
        });
        const auto* samples = reinterpret_cast<const qint16*>(data_.constData());
        return {samples, samples + data_.size() / 2};
    }

    // Records on while waiting for `done` (as runUntil does), so that nothing played meanwhile is
    // missed; false when the recorder stopped or a hang's bound passed first.
    template <typename Done>
    bool recordWhileWaiting(Done done) {
        return runUntil([&] {
                   data_ += recorder_.readAllStandardOutput();
                   return done() || recorder_.state() == QProcess::NotRunning;
               }) &&
               recorder_.state() != QProcess::NotRunning;
    }

    // Records on until the last tenth of a second recorded holds a tone of each of `frequencies`
    // (Hz) at an amplitude above `level`, whatever else plays beside it (or a hang's bound
    // passes); false then.
    bool tonesHeard(const std::vector<double>& frequencies, double level) {
        qsizetype looked = 0;
        return ready_ && recordWhileWaiting([&] {
                   const qsizetype count = data_.size() / 2;
                   if (count < window || count == looked) return false;
                   looked = count;
                   const auto* last = reinterpret_cast<const qint16*>(data_.constData()) + count - window;
                   return std::all_of(frequencies.begin(), frequencies.end(),
                                      [&](double frequency) { return toneAmplitude(last, frequency) > level; });
               });
    }

    // RMS of the loudest tenth of a second recorded so far, recording on until one is louder than
    // `level` (or a hang's bound passes); -1 when nothing could be recorded.
    double loudest(double level) {
        if (!ready_) return -1;
        runUntil([&] {
            data_ += recorder_.readAllStandardOutput();
            scan();
            return loudest_ > level || recorder_.state() == QProcess::NotRunning;
        });
        return loudest_;
    }

private:
    static constexpr qsizetype window = 4800;  // samples: a tenth of a second

    // The amplitude of one frequency in a window of samples: one term of its Fourier transform,
    // under a Hann window.
    static double toneAmplitude(const qint16* samples, double frequency) {
        const double step = 2 * std::numbers::pi * frequency / 48000;
        double re = 0;
        double im = 0;
        double weights = 0;
        for (qsizetype i = 0; i < window; ++i) {
            const double weight = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(window - 1));
            const double value = weight * samples[i] / 32768.0;
            re += value * std::cos(step * double(i));
            im -= value * std::sin(step * double(i));
            weights += weight;
        }
        return 2 * std::hypot(re, im) / weights;
    }

    void scan() {
        const auto* samples = reinterpret_cast<const qint16*>(data_.constData());
        const qsizetype count = data_.size() / 2;
        for (; scanned_ + window <= count; scanned_ += window) {
            double sum = 0;
            for (qsizetype i = scanned_; i < scanned_ + window; ++i) sum += static_cast<double>(samples[i]) * samples[i];
            loudest_ = std::max(loudest_, std::sqrt(sum / window) / 32768);
        }
    }

    QProcess recorder_;
    QByteArray data_;
    bool ready_ = false;
    qsizetype scanned_ = 0;
    double loudest_ = 0;
};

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
