/*
 * Checks how recorded audio drives layer properties, from the bytes of a signals file to baked
 * keyframes. TrackSignals::parse() turns bytes into frames that at() reads by file time;
 * trackSignalAt() adds clip position, trim, fades and mute; trackEnvelopeAt() smooths the result
 * by attack and release; bakeTrackModulations() swaps the modulations for keyframes. Signals are
 * found through a lookup function, here backed by a map in memory, and a path it does not know
 * counts as silence. Signal times are milliseconds in a double, scene times are Durations.
 */
#include "ModelTestSupport.h"

#include "model/SceneTrackModulation.h"
#include "model/TrackSignals.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

using namespace brivon;
using namespace std::chrono_literals;
using brivon::testing::colourLayer;
using brivon::testing::sceneWith;

namespace {

// A track-signals file as the engine writes it.
QByteArray signalsFile(float framesPerSecond, quint32 count, QByteArray frames, float offsetMs = 0,
                       const char* magic = "BRVS", quint32 version = 1) {
    // The header takes 24 bytes in little-endian order, with the frame count in its last four. The
    // count is passed apart from the frames so that a test can make the two disagree.
    QByteArray bytes(24, '\0');
    std::memcpy(bytes.data(), magic, 4);
    qToLittleEndian<quint32>(version, bytes.data() + 4);
    qToLittleEndian<float>(framesPerSecond, bytes.data() + 8);
    qToLittleEndian<float>(offsetMs, bytes.data() + 12);
    qToLittleEndian<float>(120.0f, bytes.data() + 16);
    qToLittleEndian<quint32>(count, bytes.data() + 20);
    return bytes + frames;
}

// One frame a value of level: 100 frames a second, so frame k sits at k × 10 ms.
TrackSignalsPtr levels(std::vector<unsigned char> values) {
    // A frame is five bytes, the level first. The other four stay zero, so a test that reads
    // another band of such a file gets silence.
    QByteArray frames;
    for (unsigned char v : values) frames += QByteArray(1, static_cast<char>(v)) + QByteArray(4, '\0');
    return std::make_shared<const TrackSignals>(100, 0, frames);
}

// Every frame at the same level, `ms` long.
TrackSignalsPtr steady(unsigned char value, int ms) {
    // One frame more than ms / 10, because frames sit at both ends: 10000 ms needs frames 0 to
    // 1000.
    return levels(std::vector<unsigned char>(static_cast<std::size_t>(ms / 10 + 1), value));
}

TrackSignalsLookup lookupOf(std::map<QString, TrackSignalsPtr> files) {
    // The closure owns the map, so a lookup made from a temporary map stays usable. An unknown
    // path answers null, which stands for signals that are not loaded.
    return [files = std::move(files)](const QString& path) {
        const auto it = files.find(path);
        return it == files.end() ? nullptr : it->second;
    };
}

AudioClipPtr audioClip(const QString& path, Duration start, Duration length, Duration fadeIn = 0ms, Duration fadeOut = 0ms,
                       Duration trimStart = 0ms) {
    // The path doubles as the clip's id, so two clips of one file in a track share an id.
    return AudioClip::make({.id = path, .start = start, .length = length, .path = path, .trimStart = trimStart,
                            .fadeIn = fadeIn, .fadeOut = fadeOut});
}

AudioTrackPtr fileTrack(const QString& id, std::vector<AudioClipPtr> clips) {
    return AudioTrack::make({.id = id, .name = id, .clips = std::move(clips)});
}

// Without a track the modulation follows live input; with one it follows the track of that id,
// which may itself be an input or may not exist. The times default to 10 ms attack and 250 ms
// release.
Modulation following(const QString& id, std::optional<QString> track, int attackMs = 10, int releaseMs = 250) {
    return Modulation{.id = id, .prop = AnimProp::opacity(), .attackMs = attackMs, .releaseMs = releaseMs, .track = track};
}

}  // namespace

TEST(TrackSignals, ParseRefusesWhatBreaksTheFileRules) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A negative frame count marks bytes that parse() must refuse with null. The rows sit on the
    // limits: 23 bytes is one short of the header, and ten frames need 50 bytes, so 49 fail while
    // 51 pass with the extra byte ignored. The largest count times five does not fit 32 bits; as a
    // signed 32-bit number it would be -5, which ten bytes would seem to cover.
    const struct {
        const char* what;
        QByteArray bytes;
        qsizetype frames;
    } cases[] = {
        {"header only", signalsFile(86.1328125f, 0, {}), 0},
        {"23 bytes", signalsFile(86.1328125f, 0, {}).left(23), -1},
        {"magic", signalsFile(86.1328125f, 0, {}, 0, "BRVX"), -1},
        {"version 2", signalsFile(86.1328125f, 0, {}, 0, "BRVS", 2), -1},
        {"no frame rate", signalsFile(0, 0, {}), -1},
        {"negative frame rate", signalsFile(-5, 0, {}), -1},
        {"frame rate not a number", signalsFile(nan, 0, {}), -1},
        {"infinite frame rate", signalsFile(inf, 0, {}), -1},
        {"offset not a number", signalsFile(100, 0, {}, nan), -1},
        {"short frames", signalsFile(100, 10, QByteArray(49, '\1')), -1},
        {"bytes past the frames", signalsFile(100, 10, QByteArray(51, '\1')), 10},
        {"largest count", signalsFile(100, 0xFFFFFFFF, QByteArray(10, '\1')), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TrackSignalsPtr parsed = TrackSignals::parse(c.bytes);
        if (c.frames < 0) {
            EXPECT_EQ(parsed, nullptr);
        } else {
            ASSERT_NE(parsed, nullptr);
            EXPECT_EQ(parsed->frameCount(), c.frames);
            // A file without frames is valid and silent at any time asked here, not an error.
            if (c.frames == 0) {
                EXPECT_EQ(parsed->at(0), AudioSignals{});
            }
        }
    }
    // With an offset of 2.5 ms, frame 0 sits at file time 2.5, so at(2.5) reads it unblended.
    // Bytes map to 0 to 1 by dividing by 255. Both floats are exact in binary (86.1328125 is
    // 11025/128), so they survive the widening to double.
    const TrackSignalsPtr parsed = TrackSignals::parse(signalsFile(86.1328125f, 1, QByteArray("\x10\x20\x30\x40\x50", 5), 2.5f));
    EXPECT_DOUBLE_EQ(parsed->framesPerSecond(), 86.1328125);
    EXPECT_DOUBLE_EQ(parsed->offsetMs(), 2.5);
    EXPECT_EQ(parsed->at(2.5), (AudioSignals{16 / 255.0, 32 / 255.0, 48 / 255.0, 64 / 255.0, 80 / 255.0}));
}

TEST(TrackSignals, ValueAtAFileTime) {
    // The length of 15 must be given, since the data begins with a zero byte that would otherwise
    // end the string. The levels of the three frames are 0, 255 and 128.
    const TrackSignalsPtr parsed =
        TrackSignals::parse(signalsFile(86.1328125f, 3, QByteArray("\x00\x01\x02\x03\x04\xff\x00\x00\x00\x00\x80\x00\x00\x00\x00", 15)));
    const double frameMs = 1000 / 86.1328125;
    EXPECT_EQ(parsed->at(0), (AudioSignals{0, 1 / 255.0, 2 / 255.0, 3 / 255.0, 4 / 255.0}));
    // Halfway between two frames the value is blended linearly: (0 + 255) / 2 / 255 = 0.5.
    EXPECT_DOUBLE_EQ(parsed->at(frameMs / 2).level, 0.5);
    EXPECT_DOUBLE_EQ(parsed->at(2 * frameMs).level, 128 / 255.0);
    // The last frame still counts at its exact time, but just after it, or before the first, there
    // is silence rather than a held value. NaN is silent too.
    EXPECT_EQ(parsed->at(2 * frameMs + 0.01), AudioSignals{});
    EXPECT_EQ(parsed->at(-0.01), AudioSignals{});
    EXPECT_EQ(parsed->at(std::nan("")), AudioSignals{});
}

TEST(TrackSignals, BandOfATrackTakesTheLoudestClipThroughItsFades) {
    // The levels divide evenly: 51 / 255 = 0.2 and 204 / 255 = 0.8. The path "missing" is left out
    // on purpose.
    const auto lookup = lookupOf({{"quiet", steady(51, 10000)}, {"loud", steady(204, 10000)}, {"ramp", levels({0, 255})}});
    const AudioTrackPtr track = fileTrack("t", {audioClip("quiet", 0ms, 4000ms), audioClip("loud", 2000ms, 1000ms),
                                                audioClip("missing", 0ms, 10000ms), audioClip("quiet", 5000ms, 2000ms, 1000ms, 500ms)});
    // At 2500 ms the clips overlap and the louder 0.8 counts, not the sum of 1.0. At 5250 ms the
    // fade-in stands at 250 / 1000, and at 6750 ms 250 of the 500 ms fade-out remain. A clip's end
    // is exclusive, so 7000 ms is silent. At 4500 ms just the clip without signals is playing.
    const struct {
        double t;
        double expected;
    } cases[] = {{1000, 0.2}, {2500, 0.8}, {4500, 0}, {5250, 0.25 * 0.2}, {6750, 0.5 * 0.2}, {7000, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(trackSignalAt(*track, AudioSource::level, lookup, c.t), c.expected, 1e-12);
    }
    // A muted track gives no signal, so modulations that follow it fall silent with it.
    EXPECT_EQ(trackSignalAt(*track->copyWith({.muted = true}), AudioSource::level, lookup, 1000), 0);
    EXPECT_EQ(trackSignalAt(*track, AudioSource::bass, lookup, 1000), 0);
    // The clip's trim moves the file under it: 5 ms into a clip trimmed by 5 ms is frame 1.
    const AudioTrackPtr trimmed = fileTrack("t", {audioClip("ramp", 100ms, 100ms, 0ms, 0ms, 5ms)});
    EXPECT_DOUBLE_EQ(trackSignalAt(*trimmed, AudioSource::level, lookup, 105), 1.0);
}

TEST(TrackSignals, WhichSourceAModulationFollows) {
    const ScenePtr scene =
        sceneWith({colourLayer("a")->copyWith({.modulations = std::vector{following("live", std::nullopt),
                                                                          following("mic", QStringLiteral("mic")),
                                                                          following("file", QStringLiteral("song")),
                                                                          following("lost", QStringLiteral("gone"))}})})
            ->copyWith({.audioTracks = std::vector{AudioTrack::make({.id = "mic", .name = "Mic", .input = AudioTrackInput{}}),
                                                    fileTrack("song", {audioClip("a.wav", 0ms, 1s), audioClip("b.wav", 1s, 1s),
                                                                       audioClip("a.wav", 2s, 1s)})}});
    const std::vector<Modulation>& m = scene->mappings[0]->modulations;
    // An answer with a value means a live source, and nullopt means the modulation follows a file.
    // The track "mic" is live because it has an input.
    EXPECT_EQ(liveSourceOf(*scene, m[0]), QString(""));
    EXPECT_EQ(liveSourceOf(*scene, m[1]), QStringLiteral("mic"));
    EXPECT_EQ(liveSourceOf(*scene, m[2]), std::nullopt);
    // A track id that the scene does not hold counts as following a file, not as live input, so a
    // lost track leads to silence instead of the microphone.
    EXPECT_TRUE(followsFile(*scene, m[3]));
    EXPECT_TRUE(followsTracks(*scene));
    // What counts is whom the modulations follow: the scene still has its file track, but nothing
    // here follows it.
    EXPECT_FALSE(followsTracks(*sceneWith({colourLayer("b")->copyWith({.modulations = std::vector{m[0], m[1]}})})
                                    ->copyWith({.audioTracks = scene->audioTracks})));
    // Each path is listed once, in order of first use, although two clips play a.wav.
    EXPECT_EQ(followedAudioPaths(*scene), (std::vector<QString>{"a.wav", "b.wav"}));

    // Just the modulations that follow files get an entry; the two live ones are left to their
    // live source. At 500 ms, fifty attack times into a full signal, the envelope has practically
    // reached 1.
    const QHash<QString, double> envelopes = trackEnvelopes(*scene, 500ms, lookupOf({{"a.wav", steady(255, 1000)}}));
    EXPECT_EQ(envelopes.keys().size(), 2);
    EXPECT_NEAR(envelopes.value("file"), 1.0, 1e-9);
    // The default of -1 tells an entry of 0 from no entry at all: a lost track must still report
    // silence.
    EXPECT_EQ(envelopes.value("lost", -1), 0.0);
}

TEST(TrackSignals, EnvelopeLooksBackFiveTimeConstantsWithinTenMsAndEightSeconds) {
    // t = 20 s; a constant signal that stops `gap` ms before t either reaches into the window or not.
    const double t = 20000;
    // The window is five times the longer constant, held between 10 and 8000 ms: 5 · 250 = 1250, 5
    // · 2000 = 10000 is cut to 8000, and 5 · 1 = 5 is raised to 10.
    const struct {
        int attackMs, releaseMs;
        double window;
    } cases[] = {{10, 250, 1250}, {2000, 2000, 8000}, {1, 1, 10}, {0, 0, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        const auto envelopeWithSignalUntil = [&](double endMs) {
            const AudioTrackPtr track = fileTrack("t", {audioClip("f", 0ms, std::chrono::milliseconds(static_cast<int>(endMs)))});
            return trackEnvelopeAt(following("m", QStringLiteral("t"), c.attackMs, c.releaseMs), track.get(),
                                   lookupOf({{"f", steady(255, 30000)}}), t);
        };
        // The first step of the window ends 10 ms after its start.
        EXPECT_EQ(envelopeWithSignalUntil(t - c.window + 10), 0);
        EXPECT_GT(envelopeWithSignalUntil(t - c.window + 11), 0);
    }
    // Without time constants the envelope is the band at t.
    const AudioTrackPtr track = fileTrack("t", {audioClip("f", 0ms, 30s)});
    EXPECT_NEAR(trackEnvelopeAt(following("m", "t", 0, 0), track.get(), lookupOf({{"f", steady(102, 30000)}}), 1234.5), 0.4,
                1e-12);
    // A missing track is passed as null and gives a silent envelope.
    EXPECT_EQ(trackEnvelopeAt(following("m", "t"), nullptr, lookupOf({}), 1000), 0);
    // Far from zero the time grid is coarser than 10 ms; the window still ends, and long after
    // its only clip the track gives nothing, though the clip's signals are loaded.
    EXPECT_EQ(trackEnvelopeAt(following("m", "t"), track.get(), lookupOf({{"f", steady(255, 30000)}}), 1e17), 0.0);
}

TEST(TrackSignals, BakingTurnsFileModulationsIntoKeyframes) {
    const AnimProp& x = AnimProp::contentX();
    const Keyframe opacityKey{.prop = AnimProp::opacity(), .time = 0ms, .value = 0.5};
    const Keyframe xKey{.prop = x, .time = 0ms, .value = 0.3};
    const Modulation live = following("live", std::nullopt);
    const Modulation silentFile = Modulation{.id = "x", .prop = x, .mode = ModulationMode::add, .attackMs = 0, .releaseMs = 0,
                                             .track = QStringLiteral("empty")};
    const ScenePtr scene =
        sceneWith({colourLayer("plain"), colourLayer("liveOnly")->copyWith({.modulations = std::vector{live}}),
                   colourLayer("file")->copyWith({.keyframes = std::vector{opacityKey, xKey},
                                                  .modulations = std::vector{silentFile, live}})})
            ->copyWith({.audioTracks = std::vector{fileTrack("empty", {})}});
    // The expected end time of 10.04 s depends on this length, so a different default must stop
    // the test here.
    ASSERT_EQ(scene->timelineLength(), 10s);

    // 10 s at 40 ms is 250 steps, and one step past the end makes 252 samples, from 0 to 10040 ms.
    const ScenePtr baked = bakeTrackModulations(*scene, 40ms, lookupOf({}));
    // The same pointer: a layer without modulations is passed on, not rebuilt.
    EXPECT_EQ(baked->mappings[0], scene->mappings[0]);
    // Live input cannot be sampled ahead, so its modulation is removed and leaves no keyframes
    // behind.
    EXPECT_TRUE(baked->mappings[1]->modulations.empty());
    EXPECT_EQ(baked->mappings[1]->keyframes.size(), 0u);
    const QuadMapping& file = *baked->mappings[2];
    EXPECT_TRUE(file.modulations.empty());
    // The opacity keyframe stays first; the flat x samples keep only their ends, at 0 and 10.04 s.
    ASSERT_EQ(file.keyframes.size(), 3u);
    EXPECT_EQ(file.keyframes[0].prop, AnimProp::opacity());
    EXPECT_EQ(file.keyframes[1].time, 0ms);
    EXPECT_EQ(file.keyframes[2].time, 10040ms);
    // The silent track adds 0 to the layer's own value of 0.3. The samples replace the earlier x
    // keyframe, whereas opacity keeps its keyframe because its modulation was live.
    EXPECT_DOUBLE_EQ(file.keyframes[2].value, 0.3);
    const ScenePtr plain = sceneWith({colourLayer("a")});
    // With nothing to bake, the very scene comes back.
    EXPECT_EQ(bakeTrackModulations(*plain, 40ms, lookupOf({})), plain);
}

TEST(TrackSignals, ABakeOfTooManySamplesIsRefusedBeforeItStarts) {
    // The track is missing, so each sample costs little and the limit itself can be reached.
    const Modulation lost = following("lost", QStringLiteral("gone"));
    // A marker is enough to stretch the timeline to the given time, so the length can be set
    // without any clips.
    const auto endingAt = [](const Modulation& modulation, Duration time) {
        return sceneWith({colourLayer("a")->copyWith({.modulations = std::vector{modulation}})})
            ->copyWith({.markers = std::vector{Marker::make({.id = "m", .name = "M", .time = time})}});
    };
    // 2.5 · 10^10 samples at 40 ms.
    EXPECT_THROW(bakeTrackModulations(*endingAt(lost, 1'000'000'000'000ms), 40ms, lookupOf({})), std::length_error);
    // The last sample lies one step past the end.
    const Duration longest = (maxBakeSamples - 2) * 1s;
    // The timeline has maxBakeSamples - 2 steps of 1 s. Counting the sample at 0 and the one past
    // the end makes exactly maxBakeSamples, the largest bake accepted.
    const ScenePtr baked = bakeTrackModulations(*endingAt(lost, longest), 1s, lookupOf({}));
    ASSERT_FALSE(baked->mappings[0]->keyframes.empty());
    EXPECT_EQ(baked->mappings[0]->keyframes.back().time, longest + 1s);
    // One second more means one sample more, and that is refused.
    EXPECT_THROW(bakeTrackModulations(*endingAt(lost, longest + 1s), 1s, lookupOf({})), std::length_error);
    // A live modulation takes no samples: it only goes, however long the timeline.
    const ScenePtr live = bakeTrackModulations(*endingAt(following("live", std::nullopt), 1'000'000'000'000ms), 40ms, lookupOf({}));
    EXPECT_TRUE(live->mappings[0]->modulations.empty());
}

TEST(TrackSignals, BakedSamplesFollowTheSignalAndDropRepeats) {
    const Modulation opacity{.id = "o", .prop = AnimProp::opacity(), .attackMs = 0, .releaseMs = 0, .track = QStringLiteral("song")};
    // Neither this nor the next modulation may leave keyframes: one is switched off, and the other
    // aims at a vertex index the layer does not have.
    const Modulation disabled = opacity.copyWith({.prop = AnimProp::contentX(), .enabled = false});
    const Modulation noVertex = opacity.copyWith({.prop = AnimProp::vertexX(7)});
    const ScenePtr scene =
        sceneWith({colourLayer("a")->copyWith({.opacity = 0.8, .modulations = std::vector{opacity, disabled, noVertex}})})
            ->copyWith({.audioTracks = std::vector{fileTrack("song", {audioClip("f", 0ms, 100ms)})}});
    // The clip ends at 100 ms, so 120 ms is the first grid point past the end. At 80 ms the clip
    // still plays and the opacity is 0.8 · 1; at 120 ms it is 0.8 · 0.
    const ScenePtr baked = bakeTrackModulations(*scene, 40ms, lookupOf({{"f", steady(255, 1000)}}));
    // Samples at 0, 40, 80 and 120 ms: full signal, then none; the repeat at 40 ms goes.
    const std::vector<Keyframe>& keys = baked->mappings[0]->keyframes;
    ASSERT_EQ(keys.size(), 3u);
    // A repeat goes only when its neighbours on both sides hold the same value. The one at 80 ms
    // must stay: without it the linear easing would fade from 0 ms instead of from 80.
    const std::pair<Duration, double> expected[] = {{0ms, 0.8}, {80ms, 0.8}, {120ms, 0}};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].prop, AnimProp::opacity());
        EXPECT_EQ(keys[i].time, expected[i].first);
        EXPECT_DOUBLE_EQ(keys[i].value, expected[i].second);
        EXPECT_EQ(keys[i].easing, Interpolation::linear);
    }
    // A step of zero would never reach the end, so nothing is baked and the scene comes back as it
    // was.
    EXPECT_EQ(bakeTrackModulations(*scene, 0ms, lookupOf({})), scene);
}
