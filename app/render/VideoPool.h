#pragma once

#include "model/Scene.h"
#include "video/VideoAnchor.h"
#include "video/VideoPlayer.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brivon {

// Where a wanted video comes from.
struct VideoSource {
    // The pool's key: the paint's media path or asset name.
    QString key;
    // An asset video of the application's own asset folder, else a file under the media root.
    bool asset = false;
};

class PaintSource;

// The video a paint plays: a video file or an asset video; none for any other paint, a library
// item included.
std::optional<VideoSource> videoSourceOf(const PaintSource* paint);

// Releases a player; a failed release is logged, never passed on.
QFuture<void> releaseVideoPlayer(const QString& key, const VideoPlayerPtr& player);

// Keeps one player per video that a scene shows, in step with the output state's transport:
// opens players for new videos, releases those no longer used, and steers each one's volume,
// speed, position and play state. Each new position is an anchor that runs on at the video's
// speed; every sync compares the player with where its anchor is now. Opening and releasing go on
// in the background, so a file that is slow to open holds up no other video; a player that has
// opened is started and steered with the latest inputs. A video loops at its end unless the sync
// says it plays once: then it stops on its last picture and is never sent past its end. A video
// whose clip is followed at a seam by another clip of it from another place is cued there, so that
// the seek at the seam shows at once. Runs on the UI thread; notifies `changed` when a new player
// has started and after all players were released.
class VideoPool : public QObject {
    Q_OBJECT

public:
    // Makes an unopened player for a source; may raise, which counts as a video that cannot be
    // opened.
    using PlayerFactory = std::function<VideoPlayerPtr(const VideoSource& source)>;
    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;

    // Millisecond positions, speeds and 0..1 volumes by key.
    using Positions = QHash<QString, qint64>;
    using Rates = QHash<QString, double>;

    static constexpr double tolerance = 0.01;
    // How far a player's clock may run from its position after a seek on a busy machine.
    static constexpr qint64 preciseDriftMs = 15;
    // Outside precise mode, a playing player further than this from where its video should be
    // now is sought. A still one shows exactly the frame asked for: every new still position is
    // sought, and a player found elsewhere without one only past its reports' rounding to
    // milliseconds.
    static constexpr qint64 playingDriftMs = 50;
    static constexpr qint64 stillDriftMs = 1;

    explicit VideoPool(PlayerFactory factory, Clock clock = {}, QObject* parent = nullptr);
    ~VideoPool() override;

    // Brings the pool in line at once: releases the players no longer wanted, starts opening the
    // new ones and steers every open player. The future finishes once the players it released
    // and those it wants have been released, opened or given up, and fails when a player command
    // failed. A video that cannot be opened is tried again at every sync and logged once until
    // its outcome changes.
    // `once`: keys of the positions whose video stops at its end instead of starting over.
    // `cues`: per video, in milliseconds, where the next seam of its layer's clips will seek it
    // (the output state's seam cues), for its player to decode ahead.
    QFuture<void> sync(ScenePtr scene, bool playing, Positions positions, Rates speeds, Rates volumes = {},
                       QStringList once = {}, Positions cues = {});

    bool precise() const { return precise_; }
    // Switching it on marks every current video for one exact seek; while it is on, every new
    // position is sought.
    void setPrecise(bool precise);

    // Releases every player, then syncs again with the last inputs.
    QFuture<void> recover();
    // Releases every player at once and empties the pool.
    QFuture<void> disposeAll();
    // Releases every player without waiting; the pool does nothing afterwards.
    void dispose();

    const VideoPlayers& players() const { return players_; }
    // Whether the player of `key` is being opened.
    bool opening(const QString& key) const { return openings_.contains(key); }
    // Why the video of `key` last failed to open, until it opens; none when it has not failed.
    std::optional<QString> openFailure(const QString& key) const;

    // The videos a scene shows, in drawing order: each layer's paint, then its clips' paints.
    static std::vector<VideoSource> wantedVideos(const Scene& scene);

signals:
    void changed();

private:
    struct Inputs {
        ScenePtr scene;
        bool playing = false;
        Positions positions;
        Rates speeds;
        Rates volumes;
        QStringList once;
        // Per video, in milliseconds: where a seam of its clips will seek it.
        Positions cues;
    };
    // The future of one sync: it finishes, with the error noted if any, once every step that
    // holds it has let go.
    struct Waiter;
    using WaiterPtr = std::shared_ptr<Waiter>;
    // A player being opened and the syncs that wait for it.
    struct Opening {
        VideoPlayerPtr player;
        std::vector<WaiterPtr> waiters;
    };

    // Enters a new player and starts opening it; `waiter` waits for the outcome.
    void open(const VideoSource& source, const WaiterPtr& waiter);
    void opened(const QString& key, const VideoPlayerPtr& player);
    // A player that did not open: logged, out of the pool, released.
    void openFailed(const QString& key, const VideoPlayerPtr& player, const QString& reason);
    // The opening of `player` under `key` is over, if it still waits: its waiters let go.
    void settle(const QString& key, const VideoPlayerPtr& player, std::exception_ptr error = nullptr);
    void logFailure(const QString& key, const QString& reason);
    // Anchors each video at the positions, speeds and playing flag of a sync.
    void follow(const Inputs& inputs);
    void steer(const Inputs& inputs);
    void steerOne(const QString& key, VideoPlayer& player, const Inputs& inputs);
    // Volume, looping, speed, position and play state.
    void steerTransport(const QString& key, VideoPlayer& player, const Inputs& inputs);
    void drop(const QString& key);
    // Releases every player and empties the pool; the releases under way.
    std::vector<QFuture<void>> releaseAll();
    qint64 now() const;

    PlayerFactory factory_;
    Clock clock_;
    VideoPlayers players_;
    // Keys in the order they entered the pool.
    std::vector<QString> order_;
    QHash<QString, VideoAnchor> anchors_;
    // Whether each player was last told to loop.
    QHash<QString, bool> looping_;
    // Videos whose still position moved: sought at their next steering whatever they report.
    QSet<QString> moved_;
    QSet<QString> exactSeekKeys_;
    QHash<QString, Opening> openings_;
    // The failure last logged per key, until the key opens.
    QHash<QString, QString> loggedFailures_;
    bool precise_ = false;
    std::optional<Inputs> last_;
    bool disposed_ = false;
};

// The pool's players opened with FFmpeg: files through `resolve` (a media path to an absolute
// file path, none for a path that names no allowed file; it may raise, for instance before the
// media store is ready). Asset videos must name an "assets/" path.
VideoPool::PlayerFactory ffmpegPlayers(std::function<std::optional<QString>(const QString& mediaPath)> resolve);

}  // namespace brivon
