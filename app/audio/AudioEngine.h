#pragma once

#include "AudioPlayer.h"
#include "media/MediaStore.h"
#include "model/Duration.h"
#include "model/Scene.h"
#include "state/Provider.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace brivon {

// Plays the scene's audio clips in step with the playhead: one player per audio clip id, loaded
// once, its volume from the track and the clip's gain, kept within 300 ms of where the playhead
// says, playing or paused with the transport. It keeps no clock: the editor's scene
// synchronisation hands it the scene, the playhead and the playing flag. UI thread.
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

    explicit AudioEngine(Services services);
    ~AudioEngine() override;

    // Brings every player in line with the scene at `t`. Fails with the first load's failure (or
    // the media store's state error); clips after it wait for the next sync. Nobody needs to wait:
    // a later sync may start while this one still loads.
    QFuture<void> sync(ScenePtr scene, Duration t, bool playing);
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
    struct Active {
        AudioTrackPtr track;
        AudioClipPtr clip;
    };
    struct Run;

    void continueSync(const std::shared_ptr<Run>& run);
    void applyClip(const Run& run, const Active& active, const AudioPlayerPtr& player);
    void setVolume(const QString& clipId, const AudioPlayerPtr& player, double volume);
    QString fileOf(const QString& mediaPath) const;

    Services services_;
    QHash<QString, AudioPlayerPtr> players_;
    QHash<QString, QString> loadedPaths_;
    QHash<QString, double> volumes_;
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
