/*
 * Keeps the running state of one audio analysis: samples go in through feed, and the latest
 * results are read through state(). In brv_audio.cpp each named source in use owns one analyser,
 * and so does each brv_audio handle. The class has no lock of its own, so the named sources reach
 * it under their process-wide lock, while a handle leaves that to its caller.
 */
#pragma once

#include "brivon_engine.h"

#include <array>
#include <cstdint>

namespace brv {

// Turns mono samples into level, bass, mid, high, beat and tempo: one 1024-point spectrum every
// 512 samples (50 % overlap). Owned by one thread at a time.
class Analyser {
public:
    static constexpr int hop = 512;
    static constexpr int size = 1024;

    explicit Analyser(int32_t sampleRate);

    void feed(const float* samples, int32_t count);
    // A reference to the live member: a reader that shares the object with a feeding thread must
    // copy it under the lock.
    const brv_audio_state& state() const { return state_; }

private:
    struct Band {
        int first = 0;
        int last = -1;
    };

    void step();
    void transform();
    float bandDb(const Band& band) const;
    static float fallingPeak(float& peak, float db, float hopSeconds);
    void gateBeat(float bassDb, double previousClock);
    void estimateTempo();
    float onsetStrength(float bassDb);
    void updateOnset(float strength, float bassDb);

    int32_t sampleRate_;
    std::array<float, size> window_{};
    int fill_ = 0;
    std::array<float, size> hann_{};
    std::array<float, size> re_{};
    std::array<float, size> im_{};
    Band bass_, mid_, high_;
    float levelPeak_ = -26, bassPeak_ = -26, midPeak_ = -26, highPeak_ = -26;
    std::array<float, 160> strengths_{};
    int strengthCount_ = 0, strengthIndex_ = 0;
    std::array<float, 10> bassHistory_{};
    int bassCount_ = 0, bassIndex_ = 0;
    bool above_ = false, onsetPending_ = false;
    float onsetBassDb_ = 0;
    double clock_ = 0;
    double lastBeat_ = -1;
    std::array<float, 16> intervals_{};
    int intervalCount_ = 0, intervalIndex_ = 0;
    brv_audio_state state_{};
};

}  // namespace brv
