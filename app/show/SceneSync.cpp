/*
 * Decides by comparing encoded texts what has to be sent again. The whole state is encoded first;
 * only when that text differs from the last one is each output's own text built and compared with
 * what that output last got, and the shared video pool brought up to date. Timeline audio is
 * decided apart from this, by a key made from the transport and the number of audio tracks. The
 * texts and the key are kept in SceneSyncMemory and recorded before the work they stand for, and a
 * delivery the host did not take removes its record later.
 */
#include "SceneSync.h"

#include "DerivedScenes.h"
#include "PlaybackNotifier.h"
#include "SceneNotifier.h"
#include "audio/AudioEngine.h"
#include "SharedVideoPool.h"
#include "model/OutputState.h"
#include "net/NetOutputs.h"
#include "net/StationServer.h"
#include "platform/DisplayProvider.h"
#include "render/RenderContext.h"
#include "render/VideoPool.h"
#include "state/WhenFinished.h"

#include <QDebug>

#include <algorithm>

namespace brivon {

namespace {

// The text is both the message and the means of comparison, so a field that toJson leaves out
// cannot cause a delivery.
QString encode(const OutputState& state) {
    return QString::fromUtf8(encodeJson(state.toJson()));
}

// Changes every half second of the playhead and at every new run of the transport (a seek or a
// wrap can land in the half second it left).
QString audioKey(const PlaybackState& playback, const Scene& scene) {
    // Whole-number division makes the steps: 1200 ms and 1499 ms both give 2, 1500 ms gives 3.
    // Playing at 1200 ms in run 4 with two tracks, the key is "true-2-4-2".
    const qint64 halfSeconds = std::chrono::duration_cast<std::chrono::milliseconds>(playback.time).count() / 500;
    return QStringLiteral("%1-%2-%3-%4")
        .arg(playback.playing ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(halfSeconds)
        .arg(playback.runs)
        .arg(scene.audioTracks.size());
}

// A delivery the host did not take is forgotten, so the output gets its state with the next change.
void forgetUndelivered(const std::weak_ptr<SceneSyncMemory>& weak, const QString& outputId, const QString& text) {
    // The answer may arrive after the memory is gone.
    const auto memory = weak.lock();
    if (!memory) return;
    const QString* sent = memory->lastSentPerOutput.find(outputId);
    // Only the refused text is forgotten. If B was recorded after A, a late refusal of A finds B
    // here and leaves it, so B is not sent twice.
    if (sent && *sent == text) memory->lastSentPerOutput.remove(outputId);
}

// Sends the text to the host and waits for the answer without blocking. Only a true result keeps
// the record; a false one, a missing one and an exception all end in forgetUndelivered.
void deliver(DisplayChannel& display, const std::shared_ptr<SceneSyncMemory>& memory, const QString& outputId,
             const QString& text) {
    // Weak, so that a pending delivery does not keep the memory alive.
    const std::weak_ptr<SceneSyncMemory> weak = memory;
    state::whenFinished(display.deliverOutput(outputId, text), &display, [weak, outputId, text](QFuture<bool> done) {
        try {
            // On a finished future this does not wait, but it rethrows a stored exception into the
            // catch below. A cancelled future may hold no result, hence the count before result().
            done.waitForFinished();
            if (done.resultCount() > 0 && done.result()) return;
        } catch (const std::exception& error) {
            qDebug().noquote() << "[sync] a saída" << outputId << "recusou o estado:" << error.what();
        }
        forgetUndelivered(weak, outputId, text);
    });
}

// Whether the output's own state is the whole one: the only output, with every layer on it.
bool alone(const Scene& scene, const OutputDef& output) {
    return scene.outputs.size() == 1 &&
           std::all_of(scene.mappings.begin(), scene.mappings.end(),
                       [&output](const QuadMappingPtr& layer) { return layer->outputId == output.id; });
}

// The upcoming pictures that the scene's layers or their clips show.
QStringList imagesOf(const Scene& scene, const QStringList& upcoming) {
    // Each path comes once, in the order of the layers, a layer's own paint before its clips, and
    // not in the order of `upcoming`.
    QStringList shown;
    const auto add = [&](const PaintSourcePtr& paint) {
        const auto* image = paint->as<ImagePaint>();
        if (image && upcoming.contains(image->path) && !shown.contains(image->path)) shown.push_back(image->path);
    };
    for (const QuadMappingPtr& layer : scene.mappings) {
        add(layer->paint);
        for (const ClipPtr& clip : layer->clips) add(clip->paint);
    }
    return shown;
}

// The text of one output's own state: the scene as that output sees it, without the volumes.
QString ownText(const OutputState& whole, const QString& wholeText, const OutputDef& output) {
    // A lone output takes the text that is already encoded, without a second state being built.
    if (alone(*whole.scene, output)) return wholeText;
    ScenePtr scene = whole.scene->forOutput(output.id);
    // Narrowed to this output's layers, so a picture coming up only on another output does not
    // change this text. It has to be collected before the scene is moved into the new state.
    QStringList images = imagesOf(*scene, whole.upcomingImages);
    const OutputStatePtr own = OutputState::make({.scene = std::move(scene),
                                                  .mode = whole.mode,
                                                  .playing = whole.playing,
                                                  .videoPositions = whole.videoPositions,
                                                  .videoSpeeds = whole.videoSpeeds,
                                                  .videosPlayedOnce = whole.videosPlayedOnce,
                                                  .upcomingImages = std::move(images),
                                                  .videoSeamCues = whole.videoSeamCues,
                                                  .audioTimeMs = whole.audioTimeMs,
                                                  .audioClockOriginMs = whole.audioClockOriginMs,
                                                  .audioReady = whole.audioReady});
    return encode(*own);
}

void sendOutputs(state::Ref& ref, const OutputState& whole, const QString& wholeText,
                 const std::shared_ptr<SceneSyncMemory>& memory) {
    const auto display = ref.read(displayProvider);
    const auto station = ref.read(stationServerProvider);
    const auto network = ref.read(netOutputsProvider);
    for (const OutputDefPtr& output : whole.scene->outputs) {
        const QString text = ownText(whole, wholeText, *output);
        const QString* sent = memory->lastSentPerOutput.find(output->id);
        if (sent && *sent == text) continue;
        // Recorded before the delivery: if a refusal came back during deliver, it would otherwise
        // find no record to remove, and the text would then count as sent.
        memory->lastSentPerOutput.set(output->id, text);
        deliver(*display, memory, output->id, text);
        // Only the host's answer can undo the record above; the station and the network outputs
        // have no part in it.
        if (station->isRunning()) station->sendState(output->id, text);
        network->send(output->id, text);
    }
}

}  // namespace

const state::Provider<std::shared_ptr<SceneSyncMemory>> sceneSyncMemoryProvider{
    "sceneSyncMemory", [](state::Ref&) { return std::make_shared<SceneSyncMemory>(); }};

const state::Provider<bool> sceneSyncProvider{
    "sceneSync",
    [](state::Ref& ref) {
        // A change of these three runs the body again. Everything else is fetched with read, which
        // does not subscribe to it.
        const OutputStatePtr state = ref.watch(outputStateProvider);
        const PlaybackState playback = ref.watch(playbackProvider);
        const ScenePtr scene = ref.watch(sceneProvider);
        const auto memory = ref.read(sceneSyncMemoryProvider);

        const QString whole = encode(*state);
        if (memory->lastSentState != whole) {
            memory->lastSentState = whole;
            sendOutputs(ref, *state, whole, memory);
            // The pool gets the full state, with the volumes that ownText leaves out when it
            // builds a state for one output.
            ref.read(videoPoolProvider)
                ->sync(state->scene, state->playing, toHash(state->videoPositions), toHash(state->videoSpeeds),
                       toHash(state->videoVolumes), state->videosPlayedOnce, toHash(state->videoSeamCues));
            // The canvas decodes the pictures that clips bring soon, as the outputs do.
            if (!state->upcomingImages.isEmpty()) ref.read(renderContextProvider)->loadAhead(state->upcomingImages);
        }

        // Outside the block above, because the transport can move on while the output text stays
        // the same.
        const auto audio = ref.read(audioEngineProvider);
        const QString key = audioKey(playback, *scene);
        if (memory->lastAudioKey != key) {
            memory->lastAudioKey = key;
            audio->sync(scene, playback.time, playback.playing);
        } else if (playback.playing) {
            // Within one half second a running playhead only refreshes the gains; the full sync
            // waits for the next key.
            audio->updateGains(*scene, playback.time);
        }
        return true;
    },
    state::Lifetime::autoDispose};

}  // namespace brivon
