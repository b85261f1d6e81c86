/*
 * Drives the envelopes that let sound modulate layers and reads them back by modulation id. Live
 * envelopes hold state: each step, from given signals or from a live source, moves them on from
 * their last value, and they follow their id from scene to scene. Offline envelopes belong to
 * tracks of audio files and are worked out from stored signals at the audio clock, or at the asked
 * time when that clock is negative. Throughout, -1 means that there is no envelope, while 0 is an
 * envelope at rest, and the tests depend on that difference.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace brv_test;

namespace {

// A step covers 1 - exp(-dt / attack) of the way left to the target, so from 0 towards 1 this is
// about 0.632.
const double oneStep = 1 - std::exp(-1.0);  // an attack of 10 ms over 10 ms

// Ten seconds of signals at 100 frames a second, every band at the same byte.
std::vector<uint8_t> steadySignals(uint8_t level) {
    // 1000 frames of five bytes, one for each band. A byte b reads back as b / 255, so 128 gives
    // about 0.502. With equal frames, a test need not care which one is hit.
    return signalsFile(100, 0, 120, std::vector<uint8_t>(1000 * 5, level));
}

// The clip sounds from 1000 to 6000 ms of the timeline. With attack and release at 0, the default,
// the envelope equals the signal, without smoothing. trackExtra is spliced in before "clips", so
// text passed there must end in a comma.
std::string offlineScene(const std::string& trackExtra, const std::string& clipPath = "song.wav",
                         const char* envelope = R"("attackMs": 0, "releaseMs": 0)") {
    return R"({"audioTracks": [{"id": "t1", )" + trackExtra + R"("clips": [{"startMs": 1000, "lengthMs": 5000,
                   "path": ")" + clipPath + R"("}]}],
               "mappings": [{"id": "a", "modulations": [{"id": "off", "source": "level", "prop": "opacity",
                   "track": "t1", )" + envelope + "}]}]}";
}

}  // namespace

TEST(LiveEnvelopes, StepFromGivenSignalsAndStayWithTheirModulationId) {
    // The id "m" appears twice with different sources, "f" sits on a track of audio files, and "x"
    // belongs to another output: three ways in which a step could reach the wrong envelope.
    const std::string scene = R"({"audioTracks": [{"id": "file", "clips": []}], "mappings": [
        {"modulations": [{"id": "m", "source": "level", "prop": "opacity", "attackMs": 10},
                         {"id": "f", "source": "level", "prop": "opacity", "track": "file"}]},
        {"modulations": [{"id": "m", "source": "bass", "prop": "opacity", "attackMs": 10}]},
        {"output": "elsewhere", "modulations": [{"id": "x", "source": "level", "prop": "opacity"}]}]})";
    Engine engine = engineFor(scene);
    EXPECT_EQ(brv_engine_envelope_at(engine.get(), "m", 0), -1.0) << "no envelope before a step";

    // Only level is loud. Had the second "m" won, which follows bass, the envelope would read 0.
    const float loudLevel[5] = {1, 0, 0, 0, 0};
    brv_engine_set_signals(engine.get(), loudLevel, 10);
    EXPECT_NEAR(brv_engine_envelope_at(engine.get(), "m", 0), oneStep, 1e-12) << "the first id wins: level";
    brv_engine_set_signals(engine.get(), loudLevel, 10);
    // The second step starts where the first ended: 0.632 + 0.368 * 0.632 = 0.865, which is 1 -
    // exp(-2).
    EXPECT_NEAR(brv_engine_envelope_at(engine.get(), "m", 0), 1 - std::exp(-2.0), 1e-12);
    EXPECT_EQ(brv_engine_envelope_at(engine.get(), "x", 0), -1.0) << "only the engine's own layers step";
    // Zero and not -1: an offline envelope exists without a step, and this track has no clip to
    // sound.
    EXPECT_EQ(brv_engine_envelope_at(engine.get(), "f", 0), 0.0) << "an audio-file track is offline";
    EXPECT_EQ(brv_engine_envelope_at(engine.get(), "nobody", 0), -1.0);
    EXPECT_EQ(brv_engine_envelope_at(engine.get(), nullptr, 0), -1.0);

    // Loading a scene must not reset the state of an id that is still in it, or editing a scene
    // would make the modulation jump. The empty scene below drops the id and its state with it.
    ASSERT_EQ(brv_engine_set_scene(engine.get(), scene.c_str()), 0);
    EXPECT_NEAR(brv_engine_envelope_at(engine.get(), "m", 0), 1 - std::exp(-2.0), 1e-12) << "kept across scenes";
    ASSERT_EQ(brv_engine_set_scene(engine.get(), "{}"), 0);
    EXPECT_EQ(brv_engine_envelope_at(engine.get(), "m", 0), -1.0);
}

TEST(LiveEnvelopes, FollowALiveSourceOnlyWhileItIsFed) {
    const char* source = "trk-live-1";
    // The id of the track is also the name of the live source; that is the only link between the
    // two.
    const std::string scene = std::string(R"({"audioTracks": [{"id": ")") + source + R"(", "input": {"channels": [0]}}],
        "mappings": [{"modulations": [{"id": "m", "source": "level", "prop": "opacity", "track": ")" + source +
                              R"(", "attackMs": 10, "releaseMs": 10}]}]})";
    Engine engine = engineFor(scene);
    LiveSource live(source, 48000);
    const std::vector<float> loud = kicks(48000, 0.05, {0.0});

    brv_engine_step_audio(engine.get(), 16);
    EXPECT_EQ(brv_engine_envelope_at(engine.get(), "m", 0), -1.0) << "a source never pushed is not fresh";

    brv_audio_source_push(source, loud.data(), static_cast<int32_t>(loud.size()));
    brv_audio_state reading{};
    // Reads the level that the next step will use, so that the expected value can be worked out
    // from it. Nothing may be pushed between this read and the step.
    brv_audio_source_read(source, &reading);
    ASSERT_EQ(reading.fresh, 1);
    ASSERT_GT(reading.level, 0.0f);
    brv_engine_step_audio(engine.get(), 16);
    const brv_modulation m{nullptr, 0, nullptr, 0, 0, 1, 10, 10, 1, nullptr};
    // The expected value is one step of 16 ms from 0 towards the level just read, with attack and
    // release both 10 ms.
    EXPECT_NEAR(brv_engine_envelope_at(engine.get(), "m", 0), brv_envelope_step(&m, 0, reading.level, 16), 1e-6);

    // Freshness follows the wall clock and not the 16 ms given to a step, so the test really has
    // to wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    brv_engine_step_audio(engine.get(), 16);
    EXPECT_EQ(brv_engine_envelope_at(engine.get(), "m", 0), -1.0) << "a stale source drops the envelope";

    brv_audio_source_push(source, loud.data(), static_cast<int32_t>(loud.size()));
    brv_audio_source_read(source, &reading);
    brv_engine_step_audio(engine.get(), 16);
    // The second argument of brv_envelope_step is the earlier value. It is 0 again here, so going
    // stale has dropped the state and not merely hidden it.
    EXPECT_NEAR(brv_engine_envelope_at(engine.get(), "m", 0), brv_envelope_step(&m, 0, reading.level, 16), 1e-6)
        << "restarts from 0";
}

TEST(LiveEnvelopes, AWildSampleOrSignalDoesNotStopModulation) {
    const char* source = "trk-live-wild";
    // "m" follows the live track and steps with step_audio, while "given" names no track and steps
    // with set_signals. Both ways in are fed bad numbers below.
    const std::string scene = std::string(R"({"audioTracks": [{"id": ")") + source + R"(", "input": {"channels": [0]}}],
        "mappings": [{"modulations": [{"id": "m", "source": "level", "prop": "opacity", "track": ")" + source +
                              R"(", "attackMs": 10, "releaseMs": 10}]},
                     {"modulations": [{"id": "given", "source": "bass", "prop": "opacity", "attackMs": 10}]}]})";
    Engine engine = engineFor(scene);
    LiveSource live(source, 48000);
    const std::vector<float> music = kicks(48000, 0.1, {0.0});
    // One source and one engine go through the three values in turn, so damage left by one would
    // show in the next.
    for (float wild : {NAN, INFINITY, 1e30f}) {
        std::vector<float> samples = music;
        samples[samples.size() - 700] = wild;  // inside the last analysis window
        brv_audio_source_push(source, samples.data(), static_cast<int32_t>(samples.size()));
        brv_engine_step_audio(engine.get(), 16);
        const double envelope = brv_engine_envelope_at(engine.get(), "m", 0);
        // Comparisons with NaN are false, so this also fails for a NaN envelope, as it does for
        // -1.
        EXPECT_TRUE(envelope >= 0 && envelope <= 1) << envelope << " after " << wild;
    }
    // A steady tone, long enough for the peak the loud sample left to fall back.
    std::vector<float> clean(15 * 48000);
    for (std::size_t i = 0; i < clean.size(); ++i) {
        clean[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 48000));
    }
    brv_audio_source_push(source, clean.data(), static_cast<int32_t>(clean.size()));
    brv_engine_step_audio(engine.get(), 16);
    // Above 0 rules out both a dropped envelope, which is -1, and one stuck at rest.
    EXPECT_GT(brv_engine_envelope_at(engine.get(), "m", 0), 0.0) << "still following the source";

    const float broken[5] = {NAN, NAN, NAN, NAN, NAN};
    const float loud[5] = {1, 1, 1, 1, 1};
    brv_engine_set_signals(engine.get(), broken, 10);
    // NaN signals count as silence. Had one entered the state, each later step would be NaN too;
    // the exact first step below shows that it did not.
    EXPECT_EQ(brv_engine_envelope_at(engine.get(), "given", 0), 0.0);
    brv_engine_set_signals(engine.get(), loud, 10);
    EXPECT_NEAR(brv_engine_envelope_at(engine.get(), "given", 0), oneStep, 1e-12);
}

TEST(OfflineEnvelopes, FollowTheTrackSignalsAtTheAudioClockOrTheResolveTime) {
    Engine engine = engineFor(offlineScene(""));
    ASSERT_EQ(brv_engine_envelope_at(engine.get(), "off", 3'000'000), -1.0) << "no signals yet";
    const std::vector<uint8_t> half = steadySignals(128);
    // The key is the path of the clip as the scene writes it; that is how the signals find their
    // track.
    ASSERT_EQ(brv_engine_set_track_signals(engine.get(), "song.wav", half.data(), static_cast<int32_t>(half.size())), 0);

    // The audio time is in milliseconds and t in microseconds. A clock of 0 or more wins over t:
    // 3000 ms lies in the clip although t is at 200 ms, and 500 ms lies before it although t is at
    // 3000 ms. Any negative clock leaves the choice to t, -0.5 as well as -1. The end of the clip
    // is exclusive, so 6000 ms gives 0.
    struct Case {
        double audioTime;
        int64_t tUs;
        double envelope;
    } cases[] = {
        {-1, 3'000'000, 128.0 / 255}, {-1, 500'000, 0},         {-1, 6'000'000, 0},
        {500, 3'000'000, 0},          {3000, 200'000, 128.0 / 255}, {-0.5, 3'000'000, 128.0 / 255},
    };
    for (const Case& c : cases) {
        brv_engine_set_audio_time(engine.get(), c.audioTime);
        EXPECT_NEAR(brv_engine_envelope_at(engine.get(), "off", c.tUs), c.envelope, 1e-6)
            << "audio time " << c.audioTime << ", t " << c.tUs;
    }
}

TEST(OfflineEnvelopes, IntegrateTheWindowBeforeTheTime) {
    Engine engine = engineFor(offlineScene("", "song.wav", R"("attackMs": 10, "releaseMs": 10)"));
    const std::vector<uint8_t> full = steadySignals(255);
    brv_engine_set_track_signals(engine.get(), "song.wav", full.data(), static_cast<int32_t>(full.size()));
    // A window of 5 x 10 ms: five attack steps from 0.
    EXPECT_NEAR(brv_engine_envelope_at(engine.get(), "off", 3'000'000), 1 - std::exp(-5.0), 1e-9);

    brv_engine_set_audio_time(engine.get(), 1e300);
    EXPECT_EQ(brv_engine_envelope_at(engine.get(), "off", 0), 0.0) << "an absurd clock ends, far outside the clip";
    // In microseconds this is 9.2e18, just under the 64-bit limit of about 9.22e18, so it tries
    // sums close to the edge, where 1e300 is far beyond any integer.
    brv_engine_set_audio_time(engine.get(), 9.2e15);
    EXPECT_EQ(brv_engine_envelope_at(engine.get(), "off", 0), 0.0);
}

TEST(OfflineEnvelopes, MutedOrEmptyTracksGiveZeroAndMissingTracksNone) {
    const std::vector<uint8_t> full = steadySignals(255);
    struct Case {
        std::string scene;
        double envelope;
    } cases[] = {
        {offlineScene(R"("muted": true, )"), 0},
        {R"({"audioTracks": [{"id": "t1"}], "mappings": [{"modulations": [
            {"id": "off", "source": "level", "prop": "opacity", "track": "t1"}]}]})", 0},
        {R"({"mappings": [{"modulations": [{"id": "off", "source": "level", "prop": "opacity", "track": "gone"}]}]})", -1},
    };
    for (const Case& c : cases) {
        Engine engine = engineFor(c.scene);
        // The signals are supplied in each case, so the muted track is silent because it is muted
        // and not for want of data.
        brv_engine_set_track_signals(engine.get(), "song.wav", full.data(), static_cast<int32_t>(full.size()));
        EXPECT_EQ(brv_engine_envelope_at(engine.get(), "off", 3'000'000), c.envelope) << c.scene;
    }
    Engine engine = engineFor(offlineScene(""));
    // The same signals cut to 23 bytes: malformed data gives -2, while the null key below is a bad
    // argument and gives -1.
    const std::vector<uint8_t> broken(full.begin(), full.begin() + 23);
    EXPECT_EQ(brv_engine_set_track_signals(engine.get(), "song.wav", broken.data(), 23), -2);
    EXPECT_EQ(brv_engine_set_track_signals(engine.get(), nullptr, full.data(), 100), -1);
}

TEST(OfflineEnvelopes, SignalsFilesAreFoundBesideTheMediaAndMissingOnesRetriedAfterAChange) {
    TempDir dir;
    const std::vector<uint8_t> half = steadySignals(128);
    Engine engine = engineFor(offlineScene("", "library/song.wav"));
    brv_engine_set_media_root(engine.get(), dir.path().c_str());
    EXPECT_EQ(brv_engine_envelope_at(engine.get(), "off", 3'000'000), -1.0);

    std::filesystem::create_directories(dir.path() / "library");
    // The signals file is looked up as media root, clip path and ".signals". The recording itself
    // does not exist here and is not needed.
    writeBytes(dir.file("library/song.wav.signals"), half.data(), half.size());
    EXPECT_EQ(brv_engine_envelope_at(engine.get(), "off", 3'000'000), -1.0) << "the failure is remembered";
    // Setting the root, even to the same folder, forgets failed lookups, so the file is now found.
    // Files already loaded are kept, as the last part shows.
    brv_engine_set_media_root(engine.get(), dir.path().c_str());
    EXPECT_NEAR(brv_engine_envelope_at(engine.get(), "off", 3'000'000), 128.0 / 255, 1e-6);

    // A loaded file stays cached: replacing it changes nothing for this engine.
    const std::vector<uint8_t> full = steadySignals(255);
    writeBytes(dir.file("library/song.wav.signals"), full.data(), full.size());
    brv_engine_set_media_root(engine.get(), dir.path().c_str());
    EXPECT_NEAR(brv_engine_envelope_at(engine.get(), "off", 3'000'000), 128.0 / 255, 1e-6);
}

TEST(OfflineEnvelopes, SignalsOfPathsTheMediaRulesRefuseAreNeverRead) {
    TempDir dir;
    const std::vector<uint8_t> full = steadySignals(255);
    std::filesystem::create_directories(dir.path() / "root/library");
    std::filesystem::create_directories(dir.path() / "root/media");
    // Real signals files lie where most of the refused paths would lead, so that -1 comes from the
    // refusal and not from a file that is not there.
    for (const char* name : {"abs.wav.signals", "root/media/song.wav.signals", "root/library/song.wav.signals",
                             "outside.wav.signals", "root/library/link.wav.signals"}) {
        writeBytes(dir.file(name), full.data(), full.size());
    }
    // The signals file beside the link is an ordinary file inside the root. It is the media path,
    // resolved through the link, that leads out and must be refused.
    std::filesystem::create_symlink(dir.file("outside.wav"), dir.file("root/library/link.wav"));
    const std::string root = dir.file("root");
    struct Case {
        std::string path;
        std::string root;
    } cases[] = {
        {dir.file("abs.wav"), root},            // absolute
        {"library/../../abs.wav", root},        // leads up and out
        {"../abs.wav", root},
        {"media/song.wav", root},               // not below a media folder
        {"library/song.wav", ""},               // no media root: not the current folder
        {"library/link.wav", root},             // a link that leads out of the root
        {"assets/song.wav", root},              // the engine knows no asset folder
    };
    for (const Case& c : cases) {
        Engine engine = engineFor(offlineScene("", c.path));
        brv_engine_set_media_root(engine.get(), c.root.c_str());
        EXPECT_EQ(brv_engine_envelope_at(engine.get(), "off", 3'000'000), -1.0) << c.path << " in '" << c.root << "'";
    }
    // The counterpart to the refusals: the same folders with an allowed path do load, and a
    // trailing slash on the root does no harm.
    Engine engine = engineFor(offlineScene("", "library/song.wav"));
    brv_engine_set_media_root(engine.get(), (root + "/").c_str());
    EXPECT_NEAR(brv_engine_envelope_at(engine.get(), "off", 3'000'000), 1.0, 1e-6);
}
