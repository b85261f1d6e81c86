#include "VideoPool.h"

#include "model/PaintSource.h"
#include "state/ErrorText.h"
#include "video/FfmpegVideoPlayer.h"

#include <QDebug>
#include <QFuture>
#include <QPromise>

#include <chrono>
#include <cmath>

namespace brivon {

struct VideoPool::Waiter {
    QPromise<void> promise;
    // The first failure of a player command, noted on the UI thread.
    std::exception_ptr error;

    Waiter() { promise.start(); }
    ~Waiter() {
        if (error) promise.setException(error);
        promise.finish();
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;
    void fail(std::exception_ptr e) {
        if (!error) error = std::move(e);
    }
};

std::optional<VideoSource> videoSourceOf(const PaintSource* paint) {
    if (!paint) return std::nullopt;
    if (const auto* video = paint->as<VideoPaint>()) return VideoSource{video->path, false};
    if (const auto* asset = paint->as<AssetVideoPaint>()) return VideoSource{asset->asset, true};
    return std::nullopt;
}

QFuture<void> releaseVideoPlayer(const QString& key, const VideoPlayerPtr& player) {
    const auto logged = [key] { qWarning().noquote() << QStringLiteral("[video] %1: falha ao liberar o player").arg(key); };
    try {
        return player->release().onCanceled([] {}).onFailed(logged);
    } catch (...) {
        logged();
        return QtFuture::makeReadyFuture();
    }
}

VideoPool::VideoPool(PlayerFactory factory, Clock clock, QObject* parent)
    : QObject(parent), factory_(std::move(factory)), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
}

VideoPool::~VideoPool() {
    dispose();
}

qint64 VideoPool::now() const {
    return clock_();
}

std::vector<VideoSource> VideoPool::wantedVideos(const Scene& scene) {
    std::vector<VideoSource> wanted;
    const auto want = [&](const PaintSource* paint) {
        const std::optional<VideoSource> source = videoSourceOf(paint);
        if (!source) return;
        for (const VideoSource& w : wanted)
            if (w.key == source->key) return;
        wanted.push_back(*source);
    };
    for (const QuadMappingPtr& layer : scene.mappings) {
        want(layer->paint.get());
        for (const ClipPtr& clip : layer->clips) want(clip->paint.get());
    }
    return wanted;
}

QFuture<void> VideoPool::sync(ScenePtr scene, bool playing, Positions positions, Rates speeds, Rates volumes,
                               QStringList once, Positions cues) {
    if (disposed_) return QtFuture::makeReadyFuture();
    last_ = Inputs{std::move(scene), playing, std::move(positions), std::move(speeds), std::move(volumes), std::move(once),
                   std::move(cues)};
    follow(*last_);
    const std::vector<VideoSource> wanted = last_->scene ? wantedVideos(*last_->scene) : std::vector<VideoSource>{};
    const auto waiter = std::make_shared<Waiter>();
    const QFuture<void> done = waiter->promise.future();
    for (const QString& key : std::vector<QString>(order_)) {
        if (std::any_of(wanted.begin(), wanted.end(), [&](const VideoSource& w) { return w.key == key; })) continue;
        const VideoPlayerPtr player = players_.value(key);
        drop(key);
        releaseVideoPlayer(key, player).then([waiter] {});
    }
    for (const VideoSource& source : wanted) {
        if (const auto opening = openings_.find(source.key); opening != openings_.end())
            opening->waiters.push_back(waiter);
        else if (!players_.contains(source.key))
            open(source, waiter);
    }
    try {
        steer(*last_);
    } catch (...) {
        waiter->fail(std::current_exception());
        qWarning().noquote() << QStringLiteral("[video] sincronização interrompida: %1").arg(state::errorText(waiter->error));
    }
    return done;
}

void VideoPool::setPrecise(bool precise) {
    if (precise && !precise_)
        for (const QString& key : order_) exactSeekKeys_.insert(key);
    precise_ = precise;
}

void VideoPool::drop(const QString& key) {
    settle(key, players_.value(key));
    players_.remove(key);
    order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
    exactSeekKeys_.remove(key);
    looping_.remove(key);
}

void VideoPool::open(const VideoSource& source, const WaiterPtr& waiter) {
    const QString key = source.key;
    VideoPlayerPtr player;
    try {
        player = factory_(source);
        if (!player) throw std::runtime_error("nenhum player para o vídeo");
    } catch (const std::exception& error) {
        logFailure(key, QString::fromUtf8(error.what()));
        return;
    }
    players_.insert(key, player);
    order_.push_back(key);
    openings_.insert(key, {player, {waiter}});
    QFuture<void> opening;
    try {
        opening = player->initialise();
    } catch (const std::exception& error) {
        return openFailed(key, player, QString::fromUtf8(error.what()));
    }
    opening.then(this, [this, key, player] { opened(key, player); })
        // Cancelling comes first: a failure handler would swallow it.
        .onCanceled(this, [this, key, player] { openFailed(key, player, QStringLiteral("abertura cancelada")); })
        .onFailed(this, [this, key, player](const std::exception& error) { openFailed(key, player, QString::fromUtf8(error.what())); })
        .onFailed(this, [this, key, player] { openFailed(key, player, QStringLiteral("erro desconhecido")); });
}

void VideoPool::opened(const QString& key, const VideoPlayerPtr& player) {
    // Released by a later sync, disposeAll or recover while it opened: nothing to start.
    if (disposed_ || players_.value(key) != player) return settle(key, player);
    loggedFailures_.remove(key);
    try {
        const bool loops = !(last_ && last_->once.contains(key));
        player->setLooping(loops);
        looping_.insert(key, loops);
        player->setVolume(0);
        player->play();
    } catch (...) {
        return settle(key, player, std::current_exception());
    }
    emit changed();
    std::exception_ptr error;
    try {
        if (last_ && player->value().initialised) steerOne(key, *player, *last_);
    } catch (...) {
        error = std::current_exception();
    }
    settle(key, player, error);
}

void VideoPool::openFailed(const QString& key, const VideoPlayerPtr& player, const QString& reason) {
    if (!disposed_ && players_.value(key) == player) {
        logFailure(key, reason);
        drop(key);
        releaseVideoPlayer(key, player);
    }
    settle(key, player);
}

void VideoPool::settle(const QString& key, const VideoPlayerPtr& player, std::exception_ptr error) {
    const auto found = openings_.find(key);
    if (found == openings_.end() || !player || found->player != player) return;
    const std::vector<WaiterPtr> waiters = std::move(found->waiters);
    openings_.erase(found);
    if (error)
        for (const WaiterPtr& waiter : waiters) waiter->fail(error);
}

std::optional<QString> VideoPool::openFailure(const QString& key) const {
    const auto found = loggedFailures_.constFind(key);
    if (found == loggedFailures_.constEnd()) return std::nullopt;
    return *found;
}

void VideoPool::logFailure(const QString& key, const QString& reason) {
    // A video that keeps failing the same way is tried again at every sync but logged once.
    if (const auto last = loggedFailures_.constFind(key); last != loggedFailures_.constEnd() && *last == reason) return;
    loggedFailures_.insert(key, reason);
    qWarning().noquote() << QStringLiteral("[video] %1: %2").arg(key, reason);
}

void VideoPool::follow(const Inputs& in) {
    const qint64 nowUs = now() * 1000;
    QHash<QString, VideoAnchor> anchors;
    for (auto it = in.positions.constBegin(); it != in.positions.constEnd(); ++it) {
        const auto found = anchors_.constFind(it.key());
        const std::optional<VideoAnchor> before = found == anchors_.constEnd() ? std::nullopt : std::optional(*found);
        const VideoAnchor anchor =
            VideoAnchor::next(before, it.value() * 1000, in.speeds.value(it.key(), 1.0), in.playing, nowUs);
        // A still video sent elsewhere (a seek, a stop, a pause's exact place) lands there even
        // when its player reports a position that has not caught up, however small the step.
        if (before && !anchor.runs() && before->positionAt(nowUs) != anchor.positionUs) moved_.insert(it.key());
        anchors.insert(it.key(), anchor);
    }
    anchors_ = std::move(anchors);
    for (auto it = moved_.begin(); it != moved_.end();) it = anchors_.contains(*it) ? std::next(it) : moved_.erase(it);
}

void VideoPool::steer(const Inputs& inputs) {
    for (const QString& key : std::vector<QString>(order_)) {
        const VideoPlayerPtr player = players_.value(key);
        if (!player || !player->value().initialised) continue;
        steerOne(key, *player, inputs);
    }
}

void VideoPool::steerOne(const QString& key, VideoPlayer& player, const Inputs& in) {
    steerTransport(key, player, in);
    // After the seek a seam makes, which the cue served: the clip's in-point after it next.
    const auto cue = in.cues.constFind(key);
    player.cue(cue == in.cues.constEnd() ? std::nullopt : std::optional<qint64>(*cue * 1000));
}

void VideoPool::steerTransport(const QString& key, VideoPlayer& player, const Inputs& in) {
    const auto position = in.positions.find(key);
    const double speed = in.speeds.value(key, 1.0);
    // A speed of 0 holds the video still (a clip about to start); players take only speeds above 0.
    const bool moving = speed > 0 && std::isfinite(speed);
    const bool runs = in.playing && moving;
    // Held first, so that a still player's position is where it stays, and so that a player whose
    // sound comes on while it is held decodes the sound of that place.
    if (position != in.positions.end() && !precise_ && !runs && player.value().playing) player.pause();
    const VideoPlayerValue value = player.value();
    const double volume = precise_ ? 0.0 : in.volumes.value(key, 0.0);
    if (std::abs(value.volume - volume) > tolerance) player.setVolume(volume);
    const bool loops = !in.once.contains(key);
    if (const auto told = looping_.find(key); told == looping_.end() || *told != loops) {
        player.setLooping(loops);
        looping_.insert(key, loops);
    }

    if (position == in.positions.end()) {
        // A free video runs at its own pace whether or not the transport plays.
        if (std::abs(value.speed - 1) > tolerance) player.setSpeed(1);
        if (!precise_) {
            if (!value.playing) player.play();
            return;
        }
    } else {
        const qint64 lengthUs = value.durationMs * 1000;
        // A video that plays once is never sent past its end: there it holds its last picture. One
        // that loops is sent to where its pass shows the position.
        const qint64 target = VideoAnchor::within(*position * 1000, loops, lengthUs) / 1000;
        if (moving && std::abs(value.speed - speed) > tolerance) player.setSpeed(speed);
        if (precise_) {
            moved_.remove(key);
            // Every new position is sought exactly: a step of one frame at a high rate is less
            // than any drift that could be let pass.
            if (exactSeekKeys_.remove(key) || value.positionMs != target) player.seekTo(target);
        } else {
            const qint64 nowUs = now() * 1000;
            const VideoAnchor anchor = anchors_.value(key, VideoAnchor{target * 1000, speed, in.playing, nowUs});
            const qint64 runUs = anchor.positionAt(nowUs);
            const qint64 wantedUs = VideoAnchor::within(runUs, loops, lengthUs);
            const qint64 actualUs = player.currentPosition().value_or(value.positionMs) * 1000;
            const qint64 allowedMs = runs ? playingDriftMs : stillDriftMs;
            // Only a running player may be near its target across the loop's seam: a still one
            // shows exactly the frame asked for, not the pass's other end.
            if (moved_.remove(key) || VideoAnchor::distance(actualUs, wantedUs, runs && loops ? lengthUs : 0) >
                                          static_cast<std::uint64_t>(allowedMs * 1000))
                player.seekTo(wantedUs / 1000);
        }
        if (!precise_ && runs) {
            if (!player.value().playing) player.play();
            return;
        }
    }
    if (player.value().playing) player.pause();
}

std::vector<QFuture<void>> VideoPool::releaseAll() {
    std::vector<QFuture<void>> releases;
    for (const QString& key : std::vector<QString>(order_)) {
        const VideoPlayerPtr player = players_.value(key);
        drop(key);
        if (player) releases.push_back(releaseVideoPlayer(key, player));
    }
    return releases;
}

QFuture<void> VideoPool::disposeAll() {
    std::vector<QFuture<void>> releases = releaseAll();
    if (releases.empty()) {
        emit changed();
        return QtFuture::makeReadyFuture();
    }
    return QtFuture::whenAll(releases.begin(), releases.end()).then(this, [this](const QList<QFuture<void>>&) {
        emit changed();
    });
}

QFuture<void> VideoPool::recover() {
    return disposeAll()
        .then(this,
              [this] {
                  if (!last_ || disposed_) return QtFuture::makeReadyFuture();
                  const Inputs inputs = *last_;
                  return sync(inputs.scene, inputs.playing, inputs.positions, inputs.speeds, inputs.volumes, inputs.once,
                              inputs.cues);
              })
        .unwrap();
}

void VideoPool::dispose() {
    if (disposed_) return;
    disposed_ = true;
    releaseAll();
}

VideoPool::PlayerFactory ffmpegPlayers(std::function<std::optional<QString>(const QString& mediaPath)> resolve) {
    return [resolve = std::move(resolve)](const VideoSource& source) -> VideoPlayerPtr {
        // An asset video is one of the application's own files, never one under the media root.
        if (source.asset && !source.key.startsWith(QStringLiteral("assets/")))
            throw std::runtime_error(
                QStringLiteral("vídeo de recurso fora da pasta de recursos: %1").arg(source.key).toStdString());
        const std::optional<QString> file = resolve(source.key);
        if (!file)
            throw std::runtime_error(
                QStringLiteral("caminho de mídia não permitido: %1").arg(source.key).toStdString());
        return std::make_shared<FfmpegVideoPlayer>(*file);
    };
}

}  // namespace brivon
