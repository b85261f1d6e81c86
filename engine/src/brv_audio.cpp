// Live audio: up to 16 named sources fed by capture threads and read by renderers and the app,
// all behind one process-wide lock.
#include "brv_analyser.h"
#include "brv_guard.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>

struct brv_audio {
    explicit brv_audio(int32_t sampleRate) : analyser(sampleRate) {}
    brv::Analyser analyser;
};

namespace brv {
namespace {

constexpr std::size_t nameCapacity = 64;  // 63 bytes and the terminating NUL
constexpr int64_t freshMs = 250;
constexpr int32_t chunk = 512;

struct Slot {
    char name[nameCapacity] = {};
    std::unique_ptr<Analyser> analyser;  // null: free slot
    int64_t lastPushMs = 0;              // 0: never pushed
};

std::mutex g_audio_lock;
// Lives as long as the process (never destroyed): capture threads may still push while it exits.
// Made in the library's static storage, not on the heap, so that unloading the library leaves no
// block behind.
std::array<Slot, 16>& sources() {
    alignas(std::array<Slot, 16>) static unsigned char storage[sizeof(std::array<Slot, 16>)];
    static auto* table = new (storage) std::array<Slot, 16>();
    return *table;
}
// Written by the capture's controller without the lock, read under it by every push.
std::atomic<float> g_audio_gain{1.0f};

int64_t monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

const char* nameOf(const char* name) {
    return name ? name : "";
}

// Names longer than a slot keeps are refused everywhere, so a source started under a long name
// can never be left running where no stop matches it.
bool fits(const char* name) {
    return std::strlen(name) < nameCapacity;
}

Slot* find(const char* name) {
    for (Slot& slot : sources()) {
        if (slot.analyser && std::strcmp(slot.name, name) == 0) {
            return &slot;
        }
    }
    return nullptr;
}

void start(const char* name, int32_t sampleRate) {
    name = nameOf(name);
    if (!fits(name)) {
        return;
    }
    std::lock_guard lock(g_audio_lock);
    Slot* slot = find(name);
    if (!slot) {
        auto& table = sources();
        const auto free = std::find_if(table.begin(), table.end(), [](const Slot& s) { return !s.analyser; });
        if (free == table.end()) {
            return;
        }
        slot = &*free;
    }
    auto analyser = std::make_unique<Analyser>(sampleRate);
    std::memset(slot->name, 0, nameCapacity);
    std::memcpy(slot->name, name, std::strlen(name));
    slot->analyser = std::move(analyser);
    slot->lastPushMs = 0;
}

void stop(const char* name) {
    std::lock_guard lock(g_audio_lock);
    if (Slot* slot = find(nameOf(name))) {
        slot->analyser.reset();
        std::memset(slot->name, 0, nameCapacity);
        slot->lastPushMs = 0;
    }
}

// Feeds one chunk of at most 512 mono samples, scaled by the gain; the caller holds the lock.
void feedScaled(Analyser& analyser, const float* samples, int32_t count) {
    float scaled[chunk];
    const float gain = g_audio_gain.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < count; ++i) {
        scaled[i] = samples[i] * gain;
    }
    analyser.feed(scaled, count);
}

void push(const char* name, const float* samples, int32_t count) {
    if (!samples || count < 1) {
        return;
    }
    std::lock_guard lock(g_audio_lock);
    Slot* slot = find(nameOf(name));
    if (!slot) {
        return;
    }
    for (int32_t offset = 0; offset < count; offset += chunk) {
        feedScaled(*slot->analyser, samples + offset, std::min(chunk, count - offset));
    }
    slot->lastPushMs = monotonicMs();
}

void read(const char* name, brv_audio_state* state) {
    if (!state) {
        return;
    }
    *state = brv_audio_state{};
    std::lock_guard lock(g_audio_lock);
    const Slot* slot = find(nameOf(name));
    if (!slot) {
        return;
    }
    *state = slot->analyser->state();
    if (slot->lastPushMs != 0 && monotonicMs() - slot->lastPushMs < freshMs) {
        state->fresh = 1;
    } else {
        state->fresh = 0;
        state->level = state->bass = state->mid = state->high = state->beat = 0;
    }
}

}  // namespace
}  // namespace brv

extern "C" {

void brv_audio_source_start(const char* name, int32_t sample_rate) {
    brv::guarded([&] { brv::start(name, sample_rate); });
}

void brv_audio_source_stop(const char* name) {
    brv::guarded([&] { brv::stop(name); });
}

void brv_audio_source_push(const char* name, const float* samples, int32_t count) {
    brv::guarded([&] { brv::push(name, samples, count); });
}

void brv_audio_source_read(const char* name, brv_audio_state* state) {
    brv::guarded([&] { brv::read(name, state); });
}

void brv_audio_set_gain(float gain) {
    brv::g_audio_gain.store(gain > 0 ? gain : 1.0f, std::memory_order_relaxed);
}

void brv_audio_start(int32_t sample_rate) {
    brv_audio_source_start("", sample_rate);
}

void brv_audio_stop(void) {
    brv_audio_source_stop("");
}

void brv_audio_read(brv_audio_state* state) {
    brv_audio_source_read("", state);
}

void brv_audio_push(const float* interleaved, int32_t frames, int32_t channels) {
    if (!interleaved || frames < 1 || channels < 1) {
        return;
    }
    const float share = 1.0f / static_cast<float>(channels);
    float mono[brv::chunk];
    for (int32_t offset = 0; offset < frames; offset += brv::chunk) {
        const int32_t count = std::min(brv::chunk, frames - offset);
        for (int32_t i = 0; i < count; ++i) {
            const float* frame = interleaved + (static_cast<std::size_t>(offset) + i) * static_cast<std::size_t>(channels);
            float sum = 0;
            for (int32_t c = 0; c < channels; ++c) {
                sum += frame[c];
            }
            mono[i] = sum * share;
        }
        brv_audio_source_push("", mono, count);
    }
}

brv_audio* brv_audio_create(int32_t sample_rate) {
    return brv::guarded<brv_audio*>(nullptr, [&] { return new brv_audio(sample_rate); });
}

void brv_audio_destroy(brv_audio* audio) {
    delete audio;
}

void brv_audio_feed(brv_audio* audio, const float* samples, int32_t count) {
    if (!audio || !samples || count < 1) {
        return;
    }
    audio->analyser.feed(samples, count);
}

void brv_audio_get(const brv_audio* audio, brv_audio_state* state) {
    if (!audio || !state) {
        return;
    }
    *state = audio->analyser.state();
}

}  // extern "C"
