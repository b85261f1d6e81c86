#include "VideoPool.h"

#include "model/PaintSource.h"
#include "state/ErrorText.h"
#include "video/FfmpegVideoPlayer.h"

#include <QDebug>
#include <QFuture>

#include <chrono>
#include <cmath>
#include <deque>

namespace brivon {

struct VideoPool::Run {
    Inputs inputs;
    std::vector<std::shared_ptr<QPromise<void>>> waiters;
    std::deque<std::pair<QString, VideoPlayerPtr>> toRelease;
    std::deque<VideoSource> toOpen;
};

namespace {

std::optional<VideoSource> sourceOf(const PaintSource* paint) {
    if (!paint) return std::nullopt;
    if (const auto* video = paint->as<VideoPaint>()) return VideoSource{video->path, false};
    if (const auto* asset = paint->as<AssetVideoPaint>()) return VideoSource{asset->asset, true};
    return std::nullopt;
}

}  // namespace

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
        const std::optional<VideoSource> source = sourceOf(paint);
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

QFuture<void> VideoPool::sync(ScenePtr scene, bool playing, Positions positions, Rates speeds, Rates volumes) {
    if (disposed_) return QtFuture::makeReadyFuture();
    last_ = Inputs{std::move(scene), playing, std::move(positions), std::move(speeds), std::move(volumes)};
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    waiting_.push_back(promise);
    if (!running_) startRun();
    return promise->future();
}

void VideoPool::setPrecise(bool precise) {
    if (precise && !precise_)
        for (const QString& key : order_) exactSeekKeys_.insert(key);
    precise_ = precise;
}

void VideoPool::startRun() {
    running_ = true;
    auto run = std::make_shared<Run>();
    run->inputs = *last_;
    run->waiters = std::move(waiting_);
    waiting_.clear();
    std::vector<VideoSource> wanted = run->inputs.scene ? wantedVideos(*run->inputs.scene) : std::vector<VideoSource>{};
    for (const QString& key : order_) {
        const bool keep = std::any_of(wanted.begin(), wanted.end(), [&](const VideoSource& w) { return w.key == key; });
        if (!keep) run->toRelease.emplace_back(key, players_.value(key));
    }
    for (const VideoSource& w : wanted) run->toOpen.push_back(w);
    releaseNext(run);
}

void VideoPool::drop(const QString& key) {
    players_.remove(key);
    order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
    checkTimes_.remove(key);
    exactSeekKeys_.remove(key);
}

void VideoPool::releaseNext(const std::shared_ptr<Run>& run) {
    if (disposed_) return finishRun(run, nullptr);
    while (!run->toRelease.empty()) {
        auto [key, player] = run->toRelease.front();
        run->toRelease.pop_front();
        // Another operation may have released it meanwhile.
        if (!player || players_.value(key) != player) continue;
        drop(key);
        player->release()
            .then(this, [this, run] { releaseNext(run); })
            .onCanceled(this, [this, run] { releaseNext(run); })
            .onFailed(this, [this, run, key = key] {
                qWarning().noquote() << QStringLiteral("[video] %1: falha ao liberar o player").arg(key);
                releaseNext(run);
            });
        return;
    }
    openNext(run);
}

void VideoPool::openNext(const std::shared_ptr<Run>& run) {
    if (disposed_) return finishRun(run, nullptr);
    while (!run->toOpen.empty()) {
        const VideoSource source = run->toOpen.front();
        run->toOpen.pop_front();
        if (players_.contains(source.key)) continue;
        VideoPlayerPtr player;
        try {
            player = factory_(source);
            if (!player) throw std::runtime_error("nenhum player para o vídeo");
        } catch (const std::exception& error) {
            qWarning().noquote() << QStringLiteral("[video] %1: %2").arg(source.key, QString::fromUtf8(error.what()));
            continue;
        }
        players_.insert(source.key, player);
        order_.push_back(source.key);
        const QString key = source.key;
        const auto stillOurs = [this, key, player] { return !disposed_ && players_.value(key) == player; };
        player->initialise()
            .then(this,
                  [this, run, player, stillOurs] {
                      // Released by disposeAll or recover while it opened: nothing to start.
                      if (stillOurs()) {
                          try {
                              player->setLooping(true);
                              player->setVolume(0);
                              player->play();
                          } catch (...) {
                              return finishRun(run, std::current_exception());
                          }
                          emit changed();
                      }
                      openNext(run);
                  })
            // A player that gives up its opening must not hold every later sync back. Cancelling
            // comes first: a failure handler would swallow it.
            .onCanceled(this, [this, run, key, player] { openFailed(run, key, player, QStringLiteral("abertura cancelada")); })
            .onFailed(this,
                      [this, run, key, player](const std::exception& error) {
                          openFailed(run, key, player, QString::fromUtf8(error.what()));
                      })
            .onFailed(this, [this, run, key, player] { openFailed(run, key, player, QStringLiteral("erro desconhecido")); });
        return;
    }
    try {
        steer(run->inputs);
    } catch (...) {
        return finishRun(run, std::current_exception());
    }
    finishRun(run, nullptr);
}

void VideoPool::openFailed(const std::shared_ptr<Run>& run, const QString& key, const VideoPlayerPtr& player,
                           const QString& reason) {
    qWarning().noquote() << QStringLiteral("[video] %1: %2").arg(key, reason);
    if (!disposed_ && players_.value(key) == player) drop(key);
    player->release()
        .then(this, [this, run] { openNext(run); })
        .onCanceled(this, [this, run] { openNext(run); })
        .onFailed(this, [this, run] { openNext(run); });
}

void VideoPool::finishRun(const std::shared_ptr<Run>& run, std::exception_ptr error) {
    if (error) qWarning().noquote() << QStringLiteral("[video] sincronização interrompida: %1").arg(state::errorText(error));
    for (const auto& waiter : run->waiters) {
        if (error) waiter->setException(error);
        waiter->finish();
    }
    run->waiters.clear();
    running_ = false;
    if (disposed_) {
        for (const auto& waiter : waiting_) waiter->finish();
        waiting_.clear();
        return;
    }
    if (!waiting_.empty()) startRun();
}

void VideoPool::steer(const Inputs& inputs) {
    for (const QString& key : std::vector<QString>(order_)) {
        const VideoPlayerPtr player = players_.value(key);
        if (!player || !player->value().initialised) continue;
        steerOne(key, *player, inputs);
    }
}

void VideoPool::steerOne(const QString& key, VideoPlayer& player, const Inputs& in) {
    const VideoPlayerValue value = player.value();
    const double volume = precise_ ? 0.0 : in.volumes.value(key, 0.0);
    if (std::abs(value.volume - volume) > tolerance) player.setVolume(volume);

    const auto position = in.positions.find(key);
    if (position == in.positions.end()) {
        // A free video runs at its own pace whether or not the transport plays.
        if (std::abs(value.speed - 1) > tolerance) player.setSpeed(1);
        if (!precise_) {
            if (!value.playing) player.play();
            return;
        }
    } else {
        const qint64 target = *position;
        const double speed = in.speeds.value(key, 1.0);
        if (std::abs(value.speed - speed) > tolerance) player.setSpeed(speed);
        if (precise_) {
            if (exactSeekKeys_.remove(key) || std::llabs(value.positionMs - target) > preciseDriftMs)
                player.seekTo(target);
        } else if (in.playing) {
            const qint64 t = now();
            const auto checked = checkTimes_.find(key);
            if (checked == checkTimes_.end() || t - *checked >= checkIntervalMs) {
                checkTimes_.insert(key, t);
                const qint64 actual = player.currentPosition().value_or(value.positionMs);
                if (std::llabs(actual - target) > driftMs) {
                    player.seekTo(target);
                    checkTimes_.insert(key, t + quietAfterSeekMs);
                }
            }
        } else if (std::llabs(value.positionMs - target) > driftMs) {
            player.seekTo(target);
        }
        if (!precise_ && in.playing) {
            if (!player.value().playing) player.play();
            return;
        }
    }
    if (player.value().playing) player.pause();
}

std::vector<QFuture<void>> VideoPool::releaseAll() {
    std::vector<QFuture<void>> releases;
    for (const QString& key : order_)
        if (const VideoPlayerPtr& player = players_.value(key)) releases.push_back(player->release());
    players_.clear();
    order_.clear();
    checkTimes_.clear();
    exactSeekKeys_.clear();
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
                  return sync(inputs.scene, inputs.playing, inputs.positions, inputs.speeds, inputs.volumes);
              })
        .unwrap();
}

void VideoPool::dispose() {
    if (disposed_) return;
    disposed_ = true;
    releaseAll();
    if (!running_) {
        for (const auto& waiter : waiting_) waiter->finish();
        waiting_.clear();
    }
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
