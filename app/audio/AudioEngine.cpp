/*
 * Drives one audio player per clip id so that playback follows the scene. sync collects the clips
 * active at the given time, disposes the players of clips that left the scene and hands over to
 * continueSync, which loads and adjusts one clip after another. Where it must wait for a load it
 * returns, and the load's callback calls it again. Players, loaded paths, volumes and pending
 * loads share the clip id as key and are dropped together.
 */
#include "AudioEngine.h"

#include "FfmpegAudioPlayer.h"
#include "media/BackgroundTask.h"
#include "media/MediaStoreNotifier.h"
#include "state/WhenFinished.h"

#include <QPromise>

#include <algorithm>
#include <cmath>

namespace brivon {

const state::Provider<std::shared_ptr<AudioEngine>> audioEngineProvider{
    "audioEngine", [](state::Ref& ref) {
        state::Container& container = ref.container();
        // The store is looked up for each file rather than once here, so an engine made before the
        // store exists can find it later. The container is captured by reference and must outlive
        // those lookups.
        auto engine = std::make_shared<AudioEngine>(
            AudioEngine::Services{.mediaStore = [&container] { return container.read(mediaStoreProvider); }});
        ref.onDispose([engine] { engine->dispose(); });
        return engine;
    }};

// What one sync carries across its waits. `next` is the first active clip not yet applied, so a
// resumed run takes up where it stopped; the callbacks share ownership of the run until then.
struct AudioEngine::Run {
    quint64 serial = 0;
    ScenePtr scene;
    Duration t;
    bool playing = false;
    std::vector<Active> active;
    std::size_t next = 0;
    QPromise<void> promise;
};

namespace {

// The end is exclusive: a clip from 2 s to 5 s is active at 2 s but not at 5 s, so a clip starting
// there does not overlap it.
bool activeAt(const AudioClip& clip, Duration t) {
    return clip.start <= t && t < clip.end();
}

// With the playhead at 5 s, a clip starting at 2 s and trimmed by 1 s is at 5 - 2 + 1 = 4 s, or
// 4000 ms, in its file.
qint64 filePositionMs(const AudioClip& clip, Duration t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t - clip.start + clip.trimStart).count();
}

}  // namespace

AudioEngine::AudioEngine(Services services) : services_(std::move(services)) {
    if (!services_.createPlayer) services_.createPlayer = [] { return std::make_shared<FfmpegAudioPlayer>(); };
}

AudioEngine::~AudioEngine() = default;

double AudioEngine::volumeAt(const AudioTrack& track, const AudioClip& clip, Duration t) {
    if (track.muted) return 0;
    const double raw = std::clamp(track.volume * clip.gainAt(t), 0.0, 1.0);
    // 0.26664 becomes 0.267. setVolume compares for equality, so successive gains that round to
    // the same thousandth reach the player once.
    return std::round(raw * 1000) / 1000;
}

// Throws when the path does not resolve; continueSync turns that into the failure of the sync.
QString AudioEngine::fileOf(const QString& mediaPath) const {
    const std::shared_ptr<const MediaStore> store =
        requireMediaStore(services_.mediaStore ? services_.mediaStore() : nullptr);
    const std::optional<QString> file = store->resolve(mediaPath);
    if (!file) throw std::runtime_error(QStringLiteral("[audio] caminho de mídia inválido: %1").arg(mediaPath).toStdString());
    return *file;
}

void AudioEngine::setVolume(const QString& clipId, const AudioPlayerPtr& player, double volume) {
    if (const auto last = volumes_.constFind(clipId); last != volumes_.constEnd() && *last == volume) return;
    player->setVolume(volume);
    volumes_.insert(clipId, volume);
}

QFuture<void> AudioEngine::sync(ScenePtr scene, Duration t, bool playing) {
    auto run = std::make_shared<Run>();
    // From here on an older run that is still waiting ends at its next continueSync.
    run->serial = ++syncSerial_;
    run->scene = std::move(scene);
    run->t = t;
    run->playing = playing;
    run->promise.start();
    QFuture<void> done = run->promise.future();

    QSet<QString> present;
    // Maps a clip id to its index in `active`: clips A, B and a second A leave two entries, the
    // second A in front of B.
    QHash<QString, std::size_t> slot;
    for (const AudioTrackPtr& track : run->scene->audioTracks)
        for (const AudioClipPtr& clip : track->clips) {
            present.insert(clip->id);
            if (!activeAt(*clip, t)) continue;
            // A later clip with the same id takes the earlier one's place.
            if (const auto found = slot.constFind(clip->id); found != slot.constEnd())
                run->active[*found] = {track, clip};
            else {
                slot.insert(clip->id, run->active.size());
                run->active.push_back({track, clip});
            }
        }

    QList<QFuture<void>> disposals;
    // keys() returns a copy, so players can be taken out during the loop. Clips that are present
    // but not active keep their loaded player.
    for (const QString& id : players_.keys()) {
        if (present.contains(id)) continue;
        disposals.push_back(players_.take(id)->dispose());
        loadedPaths_.remove(id);
        volumes_.remove(id);
        loading_.remove(id);
    }
    if (disposals.isEmpty()) {
        continueSync(run);
    } else {
        // The counter holds the full number before the first callback is attached, so only the
        // last disposal continues the run.
        auto left = std::make_shared<qsizetype>(disposals.size());
        for (const QFuture<void>& disposal : disposals)
            state::whenFinished(disposal, this, [this, run, left](QFuture<void>) {
                if (--*left == 0) continueSync(run);
            });
    }
    return done;
}

void AudioEngine::continueSync(const std::shared_ptr<Run>& run) {
    // A later sync has brought the players in line with a newer scene, time and transport.
    if (run->serial != syncSerial_) {
        run->promise.finish();
        return;
    }
    while (run->next < run->active.size()) {
        const Active& active = run->active[run->next];
        const QString id = active.clip->id;
        AudioPlayerPtr player = players_.value(id);
        if (!player) {
            player = services_.createPlayer();
            players_.insert(id, player);
        }
        if (loadedPaths_.value(id) != active.clip->path) {
            QFuture<void> loaded;
            // A load of the same path already under way is joined; a different path starts a new
            // load, whose entry replaces the old one.
            if (const auto pending = loading_.constFind(id); pending != loading_.constEnd() && pending->path == active.clip->path) {
                loaded = pending->done;
            } else {
                try {
                    loaded = player->load(fileOf(active.clip->path));
                } catch (...) {
                    run->promise.setException(std::current_exception());
                    run->promise.finish();
                    return;
                }
                loading_.insert(id, {active.clip->path, loaded, ++loadSerial_});
            }
            // Serials start at 1, so a missing entry, which reads as 0, never matches one.
            const quint64 serial = loading_.value(id).serial;
            // The captured player keeps its address from being reused, so the comparison below
            // cannot take a replacement for it.
            state::whenFinished(loaded, this, [this, run, id, path = active.clip->path, player, serial](QFuture<void> finished) {
                // Only the newest load of the clip's own player says what that player holds.
                const bool current = players_.value(id) == player;
                const bool newest = loading_.value(id).serial == serial;
                if (newest) loading_.remove(id);
                try {
                    finished.waitForFinished();
                } catch (...) {
                    // If the clip's player was dropped meanwhile, its failed load no longer
                    // matters and the run ends without an error.
                    if (current) run->promise.setException(std::current_exception());
                    run->promise.finish();
                    return;
                }
                // When several runs share a load, the first callback removes the entry and records
                // the path. The next finds `newest` false, but the path is already recorded and it
                // can go on.
                if (current && newest) loadedPaths_.insert(id, path);
                if (current)
                    continueSync(run);
                else
                    run->promise.finish();
            });
            return;
        }
        applyClip(*run, active, player);
        ++run->next;
    }
    // Reached only once each active clip is applied. It silences the players of clips the playhead
    // has left, which stay loaded for its return.
    for (auto it = players_.cbegin(); it != players_.cend(); ++it) {
        const bool active = std::any_of(run->active.begin(), run->active.end(),
                                        [&](const Active& a) { return a.clip->id == it.key(); });
        if (!active && it.value()->isPlaying()) it.value()->pause();
    }
    run->promise.finish();
}

// Volume and position are set before playing, so a clip does not start at an old level or place.
void AudioEngine::applyClip(const Run& run, const Active& active, const AudioPlayerPtr& player) {
    const QString& id = active.clip->id;
    setVolume(id, player, volumeAt(*active.track, *active.clip, run.t));
    const qint64 wanted = filePositionMs(*active.clip, run.t);
    if (std::abs(player->positionMs() - wanted) > toleranceMs) player->seekTo(wanted);
    if (run.playing && !player->isPlaying())
        player->play();
    else if (!run.playing && player->isPlaying())
        player->pause();
}

void AudioEngine::updateGains(const Scene& scene, Duration t) {
    for (const AudioTrackPtr& track : scene.audioTracks)
        for (const AudioClipPtr& clip : track->clips) {
            const AudioPlayerPtr player = players_.value(clip->id);
            if (player && activeAt(*clip, t)) setVolume(clip->id, player, volumeAt(*track, *clip, t));
        }
}

QFuture<void> AudioEngine::dispose() {
    QList<QFuture<void>> disposals;
    for (const AudioPlayerPtr& player : std::as_const(players_)) disposals.push_back(player->dispose());
    players_.clear();
    loadedPaths_.clear();
    volumes_.clear();
    loading_.clear();
    if (disposals.isEmpty()) return finishedFuture();
    // The finished futures are dropped unread, so a player's failure to dispose does not reach the
    // caller.
    return QtFuture::whenAll(disposals.begin(), disposals.end()).then([](const QList<QFuture<void>>&) {});
}

}  // namespace brivon
