/*
 * Tests the signals file from both ends: analysis of raw float samples writes it, and parsing,
 * loading and sampling read it back. The layout checked here is a 24-byte header followed by five
 * bytes per frame, one for each band. Expected analysis bytes come from feeding a live analyser
 * the same blocks, while the reading tests build their files with signalsFile. Tests that touch
 * the disk work in their own TempDir, so directory listings can be compared exactly.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace brv_test;

namespace {

std::vector<std::string> filesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so the names are sorted to compare with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// Little-endian, lowest byte first; the caller must make sure four bytes exist from the offset.
// The top byte is cast before its shift because it would otherwise be promoted to int, where a
// value of 128 or more shifts into the sign bit.
uint32_t u32At(const std::vector<uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

float f32At(const std::vector<uint8_t>& bytes, std::size_t at) {
    const uint32_t bits = u32At(bytes, at);
    float v = 0;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&v, &bits, 4);
    return v;
}

// Clamps to 0..1 and rounds to the nearest step, so 0.5 gives 127.5 + 0.5 = 128.
uint8_t quantised(float v) {
    return v < 0 ? 0 : v > 1 ? 255 : static_cast<uint8_t>(v * 255 + 0.5f);
}

}  // namespace

TEST(SignalsFile, AnalysisWritesOneFrameOfTheAnalyserPer512Samples) {
    TempDir dir;
    const std::vector<float> music = kicks(44100, 3, every(0.5, 5));
    writePcm(dir.file("song.pcm"), music);
    const std::string out = dir.file("song.wav.signals");
    const int32_t frames = brv_audio_analyze_file(dir.file("song.pcm").c_str(), 44100, out.c_str());
    // Rounds up, so a partly filled last block still counts as a frame.
    ASSERT_EQ(frames, static_cast<int32_t>((music.size() + 511) / 512));

    const std::vector<uint8_t> bytes = readBytes(out);
    ASSERT_EQ(bytes.size(), 24 + 5 * static_cast<std::size_t>(frames));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "BRVS");
    EXPECT_EQ(u32At(bytes, 4), 1u);
    // 44100 / 512, the frames per second, which a float holds exactly.
    EXPECT_EQ(f32At(bytes, 8), 86.1328125f);
    EXPECT_EQ(f32At(bytes, 12), 0.0f);
    EXPECT_EQ(u32At(bytes, 20), static_cast<uint32_t>(frames));

    // The same analyser fed the same blocks, zero-padded at the end.
    std::vector<float> padded = music;
    // Fills the last block up to 512 samples; without this the final feed would read past the end
    // of the vector.
    padded.resize(static_cast<std::size_t>(frames) * 512, 0.0f);
    Audio audio(brv_audio_create(44100));
    brv_audio_state state{};
    for (int32_t k = 0; k < frames; ++k) {
        brv_audio_feed(audio.get(), padded.data() + static_cast<std::size_t>(k) * 512, 512);
        brv_audio_get(audio.get(), &state);
        const float signals[5] = {state.level, state.bass, state.mid, state.high, state.beat};
        for (int b = 0; b < 5; ++b) {
            // Frame k, band b lies at 24 + 5k + b, so band 3 of frame 2 is byte 37.
            ASSERT_EQ(bytes[24 + 5 * k + b], quantised(signals[b])) << "frame " << k << " band " << b;
        }
    }
    // The header's tempo is the analyser's estimate after the last block, which is why the state
    // outlives the loop.
    EXPECT_EQ(f32At(bytes, 16), state.bpm);
    // A kick every 0.5 s is 120 beats per minute.
    EXPECT_NEAR(state.bpm, 120, 2);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"song.pcm", "song.wav.signals"}))
        << "no temporary file is left";
}

TEST(SignalsFile, FrameCountsOfShortFiles) {
    TempDir dir;
    // 1000 samples need two blocks of 512. Three extra bytes are less than one 4-byte sample and
    // add no frame, even when they are all the file holds.
    struct Case {
        std::size_t samples;
        std::size_t extraBytes;
        int32_t frames;
    } cases[] = {{1000, 0, 2}, {1000, 3, 2}, {512, 0, 1}, {0, 0, 0}, {0, 3, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> pcm(c.samples * 4 + c.extraBytes, 0x3C);  // about 0.0115 per sample
        writeBytes(dir.file("in.pcm"), pcm.data(), pcm.size());
        const std::string out = dir.file("out.signals");
        EXPECT_EQ(brv_signals_analyze_file(dir.file("in.pcm").c_str(), 44100, out.c_str()), c.frames)
            << c.samples << " samples and " << c.extraBytes << " bytes";
        // With no frames the file is still written, as a bare 24-byte header.
        EXPECT_EQ(readBytes(out).size(), 24u + 5u * static_cast<std::size_t>(c.frames));
    }
}

TEST(SignalsFile, FailedAnalysesReportFailureAndKeepThePreviousFile) {
    TempDir dir;
    writePcm(dir.file("in.pcm"), std::vector<float>(2048, 0.1f));
    const std::string out = dir.file("out.signals");
    // 2048 samples make exactly 4 frames; this output is the one later failures must leave alone.
    ASSERT_EQ(brv_signals_analyze_file(dir.file("in.pcm").c_str(), 48000, out.c_str()), 4);
    const std::vector<uint8_t> previous = readBytes(out);
    // Serves below both as an input that cannot be read and as an output path that cannot be
    // replaced by a file.
    std::filesystem::create_directory(dir.path() / "folder");

    struct Case {
        std::string pcm;
        int32_t rate;
        std::string out;
    } cases[] = {
        {dir.file("in.pcm"), 0, out},
        {dir.file("missing.pcm"), 48000, out},
        {dir.file("folder"), 48000, out},  // opens, but reading fails
        {dir.file("in.pcm"), 48000, dir.file("no/such/folder/out.signals")},
        {dir.file("in.pcm"), 48000, dir.file("folder")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(brv_signals_analyze_file(c.pcm.c_str(), c.rate, c.out.c_str()), -1) << c.pcm << " -> " << c.out;
    }
    EXPECT_EQ(brv_signals_analyze_file(nullptr, 48000, out.c_str()), -1);
    EXPECT_EQ(brv_signals_analyze_file(dir.file("in.pcm").c_str(), 48000, nullptr), -1);
    EXPECT_EQ(readBytes(out), previous);
    // Failed runs leave no partial or temporary file, here or inside the folder.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"folder", "in.pcm", "out.signals"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "folder"));
}

TEST(SignalsFile, ParseAcceptsOnlyWholeVersionOneFiles) {
    // Two frames of five bands, so the whole file is 24 + 10 = 34 bytes.
    const std::vector<uint8_t> frames = {0, 1, 2, 3, 4, 255, 254, 253, 252, 251};
    const std::vector<uint8_t> good = signalsFile(100, 2.5f, 120, frames);
    std::vector<uint8_t> countTooLarge = good;
    // Byte 20 is the low byte of the frame count. Three frames would need 39 bytes, but 34 are
    // there.
    countTooLarge[20] = 3;
    std::vector<uint8_t> trailing = good;
    trailing.insert(trailing.end(), {9, 9, 9});
    std::vector<uint8_t> badMagic = good;
    badMagic[0] = 'X';
    std::vector<uint8_t> hugeCount = good;
    // In 32 bits, 0xFFFFFFFF * 5 + 24 wraps round to 19, which would seem to fit in the 34 bytes
    // held.
    hugeCount[20] = hugeCount[21] = hugeCount[22] = hugeCount[23] = 0xFF;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Kept apart from the vector's size so that a case can claim 23 bytes, one short of the
        // header, or a negative length.
        int32_t length;
        bool accepted;
    } cases[] = {
        {"whole", good, static_cast<int32_t>(good.size()), true},
        {"trailing bytes", trailing, static_cast<int32_t>(trailing.size()), true},
        {"23 bytes", good, 23, false},
        {"negative length", good, -1, false},
        {"version 2", signalsFile(100, 0, 0, frames, 2), 34, false},
        {"no frames per second", signalsFile(0, 0, 0, frames), 34, false},
        {"negative frames per second", signalsFile(-100, 0, 0, frames), 34, false},
        {"frames per second not a number", signalsFile(NAN, 0, 0, frames), 34, false},
        {"one frame more than held", countTooLarge, static_cast<int32_t>(countTooLarge.size()), false},
        {"a count that overflows 32 bits times five", hugeCount, static_cast<int32_t>(hugeCount.size()), false},
        {"magic", badMagic, static_cast<int32_t>(badMagic.size()), false},
        {"no frames", signalsFile(86, 0, 0, {}), 24, true},
    };
    for (const Case& c : cases) {
        Signals signals(brv_signals_parse(c.bytes.data(), c.length));
        EXPECT_EQ(signals != nullptr, c.accepted) << c.what;
    }
    EXPECT_EQ(brv_signals_parse(nullptr, 100), nullptr);

    std::vector<uint8_t> copy = good;
    Signals signals(brv_signals_parse(copy.data(), static_cast<int32_t>(copy.size())));
    // Overwrites the input in place, so frames that still pointed into it would read as zeros
    // below.
    copy.assign(copy.size(), 0);
    ASSERT_TRUE(signals);
    EXPECT_EQ(signals->frames_per_second, 100.0f);
    EXPECT_EQ(signals->offset_ms, 2.5f);
    EXPECT_EQ(signals->tempo, 120.0f);
    ASSERT_EQ(signals->frame_count, 2u);
    EXPECT_EQ(std::vector<uint8_t>(signals->frames, signals->frames + 10), frames) << "the bytes were copied";
    brv_signals_free(nullptr);
}

TEST(SignalsFile, SamplingInterpolatesBetweenFrames) {
    const std::vector<uint8_t> bytes = signalsFile(100, 0, 0, {0, 0, 0, 0, 0, 255, 255, 255, 255, 255});
    Signals signals(brv_signals_parse(bytes.data(), static_cast<int32_t>(bytes.size())));
    // At 100 frames per second a frame lasts 10 ms, so 5 ms is halfway between 0 and 255. The last
    // frame itself still counts at 10 ms; times before the first frame, after the last or not
    // finite give zeros.
    struct Case {
        double t;
        float level;
    } cases[] = {{0, 0}, {5, 0.5f}, {10, 1}, {10.5, 0}, {-1, 0}, {NAN, 0}, {INFINITY, 0}};
    for (const Case& c : cases) {
        // Starts at 9, a value no case expects, so a band left unwritten shows up.
        float out[5] = {9, 9, 9, 9, 9};
        brv_signals_at(signals.get(), out, c.t);
        for (float v : out) {
            EXPECT_FLOAT_EQ(v, c.level) << "t " << c.t;
        }
    }
    const std::vector<uint8_t> shifted = signalsFile(100, 1000, 0, {0, 0, 0, 0, 0, 255, 255, 255, 255, 255});
    Signals later(brv_signals_parse(shifted.data(), static_cast<int32_t>(shifted.size())));
    float out[5];
    // The offset is subtracted first: 1005 - 1000 = 5 ms, again halfway.
    brv_signals_at(later.get(), out, 1005);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    brv_signals_at(nullptr, out, 5);
    // Null signals write zeros over the 0.5 left by the previous call.
    EXPECT_EQ(out[0], 0.0f);
    brv_signals_at(signals.get(), nullptr, 5);
}

TEST(SignalsFile, LoadReadsWholeFilesOfAtMost256MiB) {
    TempDir dir;
    const std::vector<uint8_t> good = signalsFile(100, 0, 0, {1, 2, 3, 4, 5});
    writeBytes(dir.file("good.signals"), good.data(), good.size());
    writeBytes(dir.file("empty.signals"), "", 0);
    writeBytes(dir.file("huge.signals"), good.data(), good.size());
    // One byte over the limit. The file begins with valid content and the parser accepts trailing
    // bytes, so only its size can be the reason for refusal.
    ASSERT_EQ(truncate(dir.file("huge.signals").c_str(), 256LL * 1024 * 1024 + 1), 0);  // sparse

    Signals loaded(brv_signals_load(dir.file("good.signals").c_str()));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->frames[4], 5);
    for (const std::string name : {"empty.signals", "huge.signals", "missing.signals", ""}) {
        EXPECT_EQ(brv_signals_load(dir.file(name).c_str()), nullptr) << name;
    }
    EXPECT_EQ(brv_signals_load(nullptr), nullptr);
}
