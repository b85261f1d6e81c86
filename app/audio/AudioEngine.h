#pragma once

#include "AudioPlayer.h"
#include "media/MediaStore.h"
#include "model/Duration.h"
#include "model/Scene.h"
#include "state/Provider.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace brivon {

// Plays the scene's audio clips in step with the playhead: one player per audio clip id, loaded
// once, its volume from the track and the clip's gain, kept within 300 ms of where the playhead
// says, playing or paused with the transport. A clip that starts within a second is cued at its
// in-point, so that it sounds from there when a sync at its start plays it. It keeps no clock: the
// editor's scene synchronisation hands it the scene, the playhead, the playing flag and where a
// looping timeline wraps. UI thread.
class AudioEngine : public QObject {
    Q_OBJECT
public:
    struct Services {
        // The engine's media store, null before it was initialised.
        std::function<std::shared_ptr<const MediaStore>()> mediaStore;
        // A new player; FfmpegAudioPlayer when empty.
        std::function<AudioPlayerPtr()> createPlayer;
    };

    // How far a player may drift from the playhead before it is sought.
    static constexpr qint64 toleranceMs = 300;
    // How soon a clip's start comes when its player is cued.
    static constexpr Duration preRoll = std::chrono::seconds(1);

    explicit AudioEngine(Services services);
    ~AudioEngine() override;

    // Brings every player in line with the scene at `t`; with a looping timeline (`wrapAt` its
    // length, else zero) the clips cued ahead include those just past the wrap. Fails with the
    // first load's failure (or the media store's state error); clips after it wait for the next
    // sync. Nobody needs to wait: a later sync may start while this one still loads.
    QFuture<void> sync(ScenePtr scene, Duration t, bool playing, Duration wrapAt = Duration(0));
    // Only the volumes of the players of clips active at `t`.
    void updateGains(const Scene& scene, Duration t);
    // Disposes every player.
    QFuture<void> dispose();

    // The player of a clip id, null when it has none.
    AudioPlayerPtr playerOf(const QString& clipId) const { return players_.value(clipId); }

    // The volume set on a clip's player: muted 0, else the track volume × the clip's gain at `t`,
    // clamped to 0..1 and rounded to thousandths.
    static double volumeAt(const AudioTrack& track, const AudioClip& clip, Duration t);

private:
    // A clip playing at the sync's time, or one cued because it starts soon.
    struct Due {
        AudioTrackPtr track;
        AudioClipPtr clip;
        bool soon = false;
    };
    struct Run;

    void continueSync(const std::shared_ptr<Run>& run);
    void applyClip(const Run& run, const Due& due, const AudioPlayerPtr& player);
    void setVolume(const QString& clipId, const AudioPlayerPtr& player, double volume);
    QString fileOf(const QString& mediaPath) const;

    Services services_;
    QHash<QString, AudioPlayerPtr> players_;
    QHash<QString, QString> loadedPaths_;
    QHash<QString, double> volumes_;
    // The clips whose players are cued.
    QSet<QString> cued_;
    // Loads still running, by clip id, so that a sync started meanwhile waits for the same one.
    struct PendingLoad {
        QString path;
        QFuture<void> done;
        quint64 serial = 0;
    };
    QHash<QString, PendingLoad> loading_;
    quint64 loadSerial_ = 0;
    // Numbers the syncs: only the latest one may still move, play or pause players.
    quint64 syncSerial_ = 0;
};

// The main engine's one timeline audio engine, disposed with its holder.
extern const state::Provider<std::shared_ptr<AudioEngine>> audioEngineProvider;

}  // namespace brivon
