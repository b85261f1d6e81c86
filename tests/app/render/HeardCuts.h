#pragma once

// Media whose sound is a time code (each sample's value says its moment), and what the sound
// server's sink monitor heard of one cut from an old place to a new one.
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace brivon::testing {

inline constexpr double codeSeconds = 8;
inline constexpr int monitorRate = 48000;
inline constexpr double sampleMs = 1000.0 / monitorRate;

// The sound of media time t: 0.05 + 0.9 · (t + offset) / span, on both channels, for `seconds`:
// silence reads as none. Media with different offsets sound apart. A sample's time reads to about
// 0.3 ms over a span of 8 s.
inline QString timeCode(double seconds = codeSeconds, double offset = 0, double span = codeSeconds) {
    const QString value = QStringLiteral("0.05+0.9*(t+%1)/%2").arg(offset).arg(span);
    return QStringLiteral("aevalsrc=exprs=%1|%1:s=%2:d=%3").arg(value).arg(monitorRate).arg(seconds);
}

// The code's time (media time plus its offset) of a sample; none for silence.
inline std::optional<double> timeOfSample(qint16 sample, double span = codeSeconds) {
    const double value = sample / 32768.0;
    if (value < 0.03) return std::nullopt;
    return (value - 0.05) / 0.9 * span;
}

// The new place's sound is told by its span from the in-point; its first part is judged.
inline constexpr double newSpanSeconds = 0.5;
inline constexpr double judgedSeconds = 0.3;

// What the monitor heard of one cut, in the code's time.
struct HeardCut {
    // The old place's sound past the out-point.
    double runOnMs = 0;
    bool newHeard = false;
    // The silence heard just before the new place's first sound, since the last sound before it.
    double silentBeforeMs = 0;
    // The new place's sound missing from its in-point.
    double lostMs = 0;
    // Of the new place's judged span: media skipped between two samples heard, and silence heard
    // (the output ran dry: a busy machine, whose sound then catches up with the clock).
    double skippedMs = 0;
    double silentMs = 0;
    // Once the new place is heard, nothing but it, forwards, until its judged span is over.
    bool inOrder = true;
    bool judgedWhole = false;
    // Where the judged span ended in the recording: the next cut's part starts there.
    std::size_t end = 0;
};

// The cut from the old place's `out` to the new place's `in` (seconds of the code), heard in the
// samples from `from` on.
inline HeardCut measureCut(const std::vector<qint16>& samples, std::size_t from, double out, double in) {
    const auto isNew = [in](double t) { return t >= in && t < in + newSpanSeconds; };
    HeardCut heard;
    heard.end = samples.size();
    double previous = 0;
    double silentRun = 0;
    std::size_t i = from;
    for (; i < samples.size() && !heard.newHeard; ++i) {
        const std::optional<double> t = timeOfSample(samples[i]);
        if (!t) {
            silentRun += sampleMs;
            continue;
        }
        if (isNew(*t)) {
            heard.newHeard = true;
            heard.silentBeforeMs = silentRun;
            heard.lostMs = (*t - in) * 1000;
            previous = *t;
        } else if (*t > out) {
            heard.runOnMs += sampleMs;
        }
        silentRun = 0;
    }
    for (; i < samples.size(); ++i) {
        const std::optional<double> t = timeOfSample(samples[i]);
        if (!t) {
            heard.silentMs += sampleMs;
            continue;
        }
        // Two samples apart by more than a millisecond of media skip what is between them.
        if (!isNew(*t) || *t < previous - 0.001) {
            heard.inOrder = false;
        } else {
            if (*t - previous > 0.001) heard.skippedMs += (*t - previous) * 1000;
            previous = *t;
        }
        if (*t >= in + judgedSeconds && *t < in + newSpanSeconds) {
            heard.judgedWhole = true;
            heard.end = i;
            break;
        }
    }
    return heard;
}

}  // namespace brivon::testing
