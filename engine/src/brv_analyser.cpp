/*
 * Turns a stream of samples into levels for the whole signal and three frequency bands, a beat
 * pulse, a beat count and a tempo. Samples collect in a window, and each full hop runs one step
 * that computes the spectrum, scales levels against slowly falling peaks and tests rises in the
 * bass as onsets. An onset waits one step for confirmation before it counts as a beat, and the
 * spacing of beats gives the tempo. The clock behind that spacing advances by one hop per step,
 * silence included.
 */
#include "brv_analyser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brv {
namespace {

// Equals peakFloorDb - rangeDb, so a level measured against the lowest peak reaches 0 just where
// silence begins.
constexpr float silenceDb = -62.0f;
constexpr float peakFloorDb = -26.0f;
constexpr float rangeDb = 36.0f;
constexpr double refractorySeconds = 0.28;
constexpr float beatFadePerSecond = 6.6666665f;  // 1 to 0 within 0.15 s
constexpr float minimumOnset = 6.0f;
// Samples are clipped to this reach (+18 dB over full scale), so a peak never climbs past about
// +24 dB and readings come back within seconds of a wild sample; non-finite samples are silence.
constexpr float clipLevel = 8.0f;

// A strict order even when a value is not a number (those go last), so sorting a history that
// garbage input filled with NaN stays well defined.
bool orderedLess(float a, float b) {
    if (std::isnan(a)) {
        return false;
    }
    if (std::isnan(b)) {
        return true;
    }
    return a < b;
}

int binOf(double frequency, int32_t sampleRate) {
    const long bin = std::lround(frequency * Analyser::size / sampleRate);
    // Bin 0, the constant offset, and everything from half the sample rate up are kept out. At low
    // sample rates several frequencies can land on the last bin.
    return static_cast<int>(std::clamp(bin, 1L, static_cast<long>(Analyser::size / 2 - 1)));
}

float clipped(float sample) {
    return std::isfinite(sample) ? std::clamp(sample, -clipLevel, clipLevel) : 0.0f;
}

float dbOf(double energy) {
    return static_cast<float>(10.0 * std::log10(energy));
}

}  // namespace

Analyser::Analyser(int32_t sampleRate) : sampleRate_(sampleRate < 1 ? 48000 : sampleRate) {
    for (int i = 0; i < size; ++i) {
        hann_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / size));
    }
    bass_ = {binOf(20, sampleRate_), binOf(150, sampleRate_)};
    // Starting one past the previous band keeps a bin from counting twice. If that passes the last
    // usable bin, the band is empty and bandDb returns its -120 dB floor.
    mid_ = {bass_.last + 1, binOf(2000, sampleRate_)};
    high_ = {mid_.last + 1, binOf(16000, sampleRate_)};
}

void Analyser::feed(const float* samples, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        // New samples go behind the previous hop, so successive windows overlap. fill_ survives
        // between calls, so the block size a caller uses does not change the result.
        window_[hop + fill_] = clipped(samples[i]);
        if (++fill_ == hop) {
            step();
            std::copy(window_.begin() + hop, window_.end(), window_.begin());
            fill_ = 0;
        }
    }
}

// In-place radix-2 FFT over re_ and im_, which relies on size being a power of two. The first loop
// puts entries in bit-reversed order, the second merges blocks of doubling length.
void Analyser::transform() {
    for (int i = 1, j = 0; i < size; ++i) {
        int bit = size >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        // Swapping when i < j handles each pair once; a second swap would undo the first.
        if (i < j) {
            std::swap(re_[i], re_[j]);
            std::swap(im_[i], im_[j]);
        }
    }
    for (int length = 2; length <= size; length <<= 1) {
        const double angle = -2 * std::numbers::pi / length;
        const float stepRe = static_cast<float>(std::cos(angle));
        const float stepIm = static_cast<float>(std::sin(angle));
        const int half = length / 2;
        for (int start = 0; start < size; start += length) {
            float wRe = 1, wIm = 0;
            for (int k = 0; k < half; ++k) {
                const int a = start + k;
                const int b = a + half;
                const float vRe = re_[b] * wRe - im_[b] * wIm;
                const float vIm = re_[b] * wIm + im_[b] * wRe;
                re_[b] = re_[a] - vRe;
                im_[b] = im_[a] - vIm;
                re_[a] += vRe;
                im_[a] += vIm;
                const float nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
        }
    }
}

float Analyser::bandDb(const Band& band) const {
    double energy = 0;
    for (int k = band.first; k <= band.last; ++k) {
        energy += static_cast<double>(re_[k]) * re_[k] + static_cast<double>(im_[k]) * im_[k];
    }
    // The small term keeps the logarithm finite for an empty or silent band: 10 * log10(1e-12) is
    // -120 dB.
    return dbOf(energy * (1.0 / 262144.0) + 1e-12);
}

float Analyser::fallingPeak(float& peak, float db, float hopSeconds) {
    if (db > peak) {
        peak = db;
    } else {
        // The peak sinks by 3 dB per second, so after a loud passage quieter material gradually
        // regains the full range.
        peak = std::max(peak - 3 * hopSeconds, peakFloorDb);
    }
    // Maps the 36 dB below the peak to 0..1. A value 18 dB under the peak gives 0.5, and squaring
    // makes that 0.25.
    const float v = std::clamp((db + rangeDb - peak) / rangeDb, 0.0f, 1.0f);
    return v * v;
}

void Analyser::step() {
    const float hopSeconds = static_cast<float>(hop) / static_cast<float>(sampleRate_);
    const double previousClock = clock_;
    clock_ = previousClock + hopSeconds;

    double energy = 0;
    for (int i = 0; i < size; ++i) {
        energy += static_cast<double>(window_[i]) * window_[i];
        re_[i] = window_[i] * hann_[i];
        im_[i] = 0;
    }
    transform();
    const float levelDb = dbOf(energy / size + 1e-12);
    // Fading comes before the silence exit, so a pulse still dies away in silence, and before
    // gateBeat, so a new beat shows as a full 1.
    state_.beat = std::max(state_.beat - hopSeconds * beatFadePerSecond, 0.0f);

    if (levelDb < silenceDb) {
        state_.level = state_.bass = state_.mid = state_.high = 0;
        // The bass history must refill before a strength above 0 is possible, so sound returning
        // after silence is not measured against the old average. The peaks are left as they were.
        bassCount_ = 0;
        above_ = false;
        onsetPending_ = false;
        return;
    }

    state_.level = fallingPeak(levelPeak_, levelDb, hopSeconds);
    const float bassDb = bandDb(bass_);
    state_.bass = fallingPeak(bassPeak_, bassDb, hopSeconds);
    state_.mid = fallingPeak(midPeak_, bandDb(mid_), hopSeconds);
    state_.high = fallingPeak(highPeak_, bandDb(high_), hopSeconds);

    // The gate must run first: it judges the onset of the previous step, and an onset flagged
    // below would otherwise be confirmed by its own bass level.
    gateBeat(bassDb, previousClock);
    updateOnset(onsetStrength(bassDb), bassDb);
}

// An onset flagged in the previous step becomes a beat when the bass held up and the previous
// beat is far enough back.
void Analyser::gateBeat(float bassDb, double previousClock) {
    if (!onsetPending_) {
        return;
    }
    onsetPending_ = false;
    if (!(bassDb >= onsetBassDb_ - 6) || !(lastBeat_ < 0 || clock_ - lastBeat_ >= refractorySeconds)) {
        return;
    }
    // A negative lastBeat_ means no beat so far, so the first beat has no interval to record.
    // Beats are dated previousClock, the step in which their onset was flagged.
    if (lastBeat_ >= 0) {
        intervals_[intervalIndex_] = static_cast<float>(previousClock - lastBeat_);
        intervalIndex_ = (intervalIndex_ + 1) % static_cast<int>(intervals_.size());
        intervalCount_ = std::min(intervalCount_ + 1, static_cast<int>(intervals_.size()));
    }
    lastBeat_ = previousClock;
    ++state_.beats;
    state_.beat = 1.0f;
    if (intervalCount_ >= 4) {
        estimateTempo();
    }
}

// Intervals folded by octaves into 1/3..0.75 s, so the tempo is always 80..180 bpm.
void Analyser::estimateTempo() {
    std::array<float, 16> folded{};
    for (int i = 0; i < intervalCount_; ++i) {
        float v = intervals_[i];
        if (v > 0 && std::isfinite(v)) {
            // An interval of 1 s is halved to 0.5 s, which is 120 bpm; 0.3 s is doubled to 0.6 s,
            // or 100 bpm. The range spans more than one octave, so neither loop can overshoot the
            // other's limit.
            while (v < 1.0f / 3.0f) {
                v *= 2;
            }
            while (v > 0.75f) {
                v /= 2;
            }
        }
        folded[i] = v;
    }
    std::sort(folded.begin(), folded.begin() + intervalCount_, orderedLess);
    state_.bpm = 60.0f / folded[intervalCount_ / 2];
}

// How far the bass rises above its average over the last ten steps.
float Analyser::onsetStrength(float bassDb) {
    float strength = 0;
    if (bassCount_ >= static_cast<int>(bassHistory_.size())) {
        float sum = 0;
        for (float v : bassHistory_) {
            sum += v;
        }
        // The factor 0.1 is tied to a history of ten entries. The current value is stored
        // afterwards, so it does not raise the average it is compared with.
        const float mean = 0.1f * sum;
        strength = bassDb > mean ? bassDb - mean : 0;
    } else {
        ++bassCount_;
    }
    bassHistory_[bassIndex_] = bassDb;
    bassIndex_ = (bassIndex_ + 1) % static_cast<int>(bassHistory_.size());
    return strength;
}

// An onset is a strength that crosses a threshold of median + 2 median deviations (at least 6).
void Analyser::updateOnset(float strength, float bassDb) {
    const int n = strengthCount_;
    bool above = false;
    if (n < 8) {
        // With fewer than 8 strengths no onset is flagged, but the crossing is still tracked, so a
        // rise already under way is not taken for a new one later.
        above = strength > minimumOnset;
    } else {
        std::array<float, 160> sorted{};
        std::copy(strengths_.begin(), strengths_.begin() + n, sorted.begin());
        std::sort(sorted.begin(), sorted.begin() + n, orderedLess);
        const float median = sorted[n / 2];
        for (int i = 0; i < n; ++i) {
            sorted[i] = std::fabs(strengths_[i] - median);
        }
        std::sort(sorted.begin(), sorted.begin() + n, orderedLess);
        // With a median of 4 and a median deviation of 2 the threshold is 8; with 1 and 1 it would
        // be 3, so the minimum of 6 applies.
        const float threshold = std::max(median + 2 * sorted[n / 2], minimumOnset);
        above = strength > threshold;
        // Flagging needs a fresh crossing, so a strength that stays high over several steps gives
        // one onset.
        if (above && !above_) {
            onsetPending_ = true;
            onsetBassDb_ = bassDb;
        }
    }
    above_ = above;
    strengths_[strengthIndex_] = strength;
    strengthIndex_ = (strengthIndex_ + 1) % static_cast<int>(strengths_.size());
    strengthCount_ = std::min(strengthCount_ + 1, static_cast<int>(strengths_.size()));
}

}  // namespace brv
