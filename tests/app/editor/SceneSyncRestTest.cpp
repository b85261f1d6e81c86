// What each output is sent while playing: its own state's text, byte for byte, whether the whole
// state's text serves for it (one output with all the layers) or it is written for that output.
#include "DisplayChannelFixture.h"

#include "model/OutputState.h"
#include "show/DerivedScenes.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneSync.h"

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

// Compares two independent routes to the same text: what the display channel received, and what
// encoding the output's state separately gives. Both must be read at the same playback position.
class SceneSyncRest : public DisplayChannelFixture {
protected:
    // The raw text last sent to the output.
    QString lastTextOf(const QString& outputId) {
        // Pending events are run first, so that a send still waiting in the queue is counted.
        drainEvents();
        const auto calls = display.callsOf("setScene");
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->arguments.value("outputId").asString() == outputId) return *it->arguments.value("json").asString();
        // A null string when the output got nothing. It cannot equal ownText, which is at least a
        // JSON object, so a missing send fails the test.
        return {};
    }
    // The output's own state written for it alone.
    QString ownText(const QString& outputId) {
        const OutputStatePtr whole = container.read(outputStateProvider);
        // Just the scene is narrowed to the output; the playback fields are handed over whole. A
        // field added to OutputState that reaches the JSON has to be copied here too, or the
        // expected text would carry its default.
        const OutputStatePtr own = OutputState::make({.scene = whole->scene->forOutput(outputId),
                                                      .mode = whole->mode,
                                                      .playing = whole->playing,
                                                      .videoPositions = whole->videoPositions,
                                                      .videoSpeeds = whole->videoSpeeds,
                                                      .videosPlayedOnce = whole->videosPlayedOnce,
                                                      .videoSeamCues = whole->videoSeamCues,
                                                      .audioTimeMs = whole->audioTimeMs,
                                                      .audioClockOriginMs = whole->audioClockOriginMs,
                                                      .audioReady = whole->audioReady});
        return QString::fromUtf8(encodeJson(own->toJson()));
    }
};

}  // namespace

TEST_F(SceneSyncRest, EachOutputGetsTheTextOfItsOwnState) {
    const OutputDefPtr first = Scene::defaultScene()->outputs[0];
    const OutputDefPtr second = OutputDef::make({.id = "out-2", .name = "B", .resolution = QSizeF(800, 600)});
    // The clip id is derived from the layer id, so clips of different layers stay distinct.
    const auto clipped = [](const QString& id, const QString& output) {
        return colourLayer(id, output)->copyWith({.clips = std::vector<ClipPtr>{Clip::make(
                                                      {.id = id + "-c", .length = 10s, .paint = VideoPaint::make("library/a.mp4")})}});
    };
    struct Case {
        const char* what;
        std::vector<OutputDefPtr> outputs;
        std::vector<QuadMappingPtr> layers;
    };
    // In the second case the whole state also holds "lost", which belongs to no output here. Its
    // text therefore differs from the one for out-1, although there is a single output.
    const std::vector<Case> cases = {
        {"one output with every layer", {first}, {colourLayer("a"), clipped("v", "out-1")}},
        {"one output and a layer of none", {first}, {colourLayer("a"), colourLayer("lost", "out-9")}},
        {"two outputs", {first, second}, {clipped("v", "out-1"), colourLayer("b", "out-2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        container.notifier(sceneProvider).load(Scene::defaultScene()->copyWith({.outputs = c.outputs, .mappings = c.layers}));
        // Starts after the load and ends with the loop body, so each case listens anew with its
        // own outputs.
        const state::Subscription sync = container.listen(sceneSyncProvider, [](bool) {});
        PlaybackNotifier& playback = container.notifier(playbackProvider);
        playback.play();
        // Steps of 16 ms, about one frame at 60 Hz, change the position and little else, as in
        // steady playback.
        for (const auto t : {1000ms, 1016ms, 1032ms}) {
            playback.seek(t);
            drainEvents();
            // Checked after each step, before the next seek moves the state that ownText reads.
            for (const OutputDefPtr& output : c.outputs) EXPECT_EQ(lastTextOf(output->id), ownText(output->id));
        }
        // Stops the transport so that the next case loads its scene while paused.
        playback.pause();
    }
}
