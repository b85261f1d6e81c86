#include "ExportSettle.h"

#include "ExportSurface.h"
#include "show/EditorClock.h"
#include "show/SharedVideoPool.h"
#include "render/VideoPool.h"
#include "render/video/VideoAnchor.h"
#include "state/Container.h"
#include "state/UserError.h"

#include <QDebug>
#include <QHash>
#include <QPromise>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <cstdlib>

namespace brivon {

namespace {

using namespace std::chrono_literals;

// A wait in which no player it waits for moved on for this long is a picture that will not come;
// a slow decoder on a busy machine keeps moving.
constexpr Duration stalledAfter = 30s;
// A wait this long is told in the log.
constexpr Duration toldAfter = 2s;
constexpr int pollMs = 8;

// What one look at the videos found.
struct VideoLook {
    // Every video shows the picture of its position.
    bool settled = true;
    // What each player still waited for has done so far; it changes while any of them moves on.
    QHash<QString, quint64> progress;
    // The videos waited for, in order, and what each shows, for the log.
    QStringList waiting;
    QStringList details;
    // A video whose picture cannot come, and why.
    QString failedKey;
    QString failure;
};

// The videos a visible layer of the scene shows.
QSet<QString> shownVideos(const Scene& scene) {
    QSet<QString> keys;
    for (const QuadMappingPtr& layer : scene.mappings)
        if (layer->visible)
            if (const std::optional<VideoSource> source = videoSourceOf(layer->paint.get())) keys.insert(source->key);
    return keys;
}

VideoLook lookAtVideos(const OutputState& state, const VideoPool& pool) {
    VideoLook look;
    const QSet<QString> shown = shownVideos(*state.scene);
    for (const auto& [key, asked] : state.videoPositions) {
        if (!shown.contains(key)) continue;
        const auto wait = [&](const QString& what, quint64 progress) {
            look.settled = false;
            look.progress.insert(key, progress);
            look.waiting << key;
            look.details << QStringLiteral("%1 (pedido %2 ms, %3)").arg(key).arg(asked).arg(what);
        };
        const auto fail = [&](const QString& why) {
            look.settled = false;
            look.failedKey = key;
            look.failure = why;
            return look;
        };
        const VideoPlayerPtr player = pool.players().value(key);
        if (!player) {
            if (const std::optional<QString> why = pool.openFailure(key)) return fail(*why);
            wait(QStringLiteral("sem player"), 0);
            continue;
        }
        const VideoPlayerValue value = player->value();
        if (!value.initialised) {
            if (!pool.opening(key)) return fail(QStringLiteral("o player parou de decodificar"));
            wait(QStringLiteral("abrindo"), 0);
            continue;
        }
        // Where the pool sends the player for that position: within its pass, or at most its end.
        const qint64 wantedUs =
            VideoAnchor::within(asked * 1000, !state.videosPlayedOnce.contains(key), value.durationMs * 1000);
        const std::optional<qint64> at = player->positionUs();
        const bool there = at && std::llabs(*at - wantedUs) <= VideoPool::stillDriftMs * 1000;
        if (there && player->showsPictureOfPosition()) continue;
        wait(at ? QStringLiteral("em %1 µs").arg(*at) : QStringLiteral("sem posição"), player->decodeProgress());
    }
    return look;
}

// One settling under way, kept by its timer's connection.
struct Settling {
    std::shared_ptr<QPromise<void>> promise;
    std::shared_ptr<ExportSurface> surface;
    std::shared_ptr<VideoPool> pool;
    std::shared_ptr<EditorClock> clock;
    std::function<bool()> stop;
    QTimer* timer = nullptr;
    Duration startedAt{0};
    // The last change in what the players waited for have done, and when it came.
    QHash<QString, quint64> progress;
    Duration progressAt{0};
    bool videosDone = false;
    bool videosTold = false;
    bool picturesTold = false;
    bool ended = false;

    bool stopped() const { return !surface->isActive() || (stop && stop()); }

    VideoLook look() const { return pool ? lookAtVideos(*surface->state(), *pool) : VideoLook{}; }

    void end(std::exception_ptr error = nullptr) {
        if (ended) return;
        ended = true;
        timer->stop();
        timer->deleteLater();
        if (error) promise->setException(error);
        promise->finish();
    }

    // The exporter logs the detail as it ends.
    void fail(const QString& key, const QString& why) {
        const QString detail = QStringLiteral("o vídeo %1 não deu o quadro pedido: %2").arg(key, why);
        end(std::make_exception_ptr(UserError(FailureKind::VideoPictureMissing, detail, key)));
    }
};

void settleStep(const std::shared_ptr<Settling>& s) {
    if (s->ended) return;
    if (s->stopped()) return s->end();
    const Duration now = s->clock->now();
    if (!s->videosDone) {
        const VideoLook look = s->look();
        if (!look.failedKey.isEmpty()) return s->fail(look.failedKey, look.failure);
        if (!look.settled) {
            if (look.progress != s->progress) {
                s->progress = look.progress;
                s->progressAt = now;
            } else if (now - s->progressAt >= stalledAfter) {
                return s->fail(look.waiting.front(), QStringLiteral("nada avançou em %1 s: %2")
                                                         .arg(stalledAfter.count() / 1'000'000)
                                                         .arg(look.details.join(QStringLiteral(", "))));
            }
            if (!s->videosTold && now - s->startedAt >= toldAfter) {
                s->videosTold = true;
                qInfo().noquote() << "[export] à espera do quadro pedido há mais de" << toldAfter.count() / 1000
                                  << "ms:" << look.details.join(QStringLiteral(", "));
            }
            // A picture a seek made ready shows only once the surface draws again.
            s->surface->nextFrame();
            return;
        }
        s->videosDone = true;
    }
    // The surface draws again as soon as an image it left out has loaded.
    const std::vector<QString> loading = s->surface->picturesLoading();
    if (!loading.empty()) {
        if (!s->picturesTold && now - s->startedAt >= toldAfter) {
            s->picturesTold = true;
            QStringList files;
            for (const QString& file : loading) files << file;
            qInfo().noquote() << "[export] quadro à espera de imagens há mais de" << toldAfter.count() / 1000
                              << "ms:" << files.join(QStringLiteral(", "));
        }
        return;
    }
    s->timer->stop();
    s->surface->nextFrame().then(s->surface.get(), [s] {
        if (s->ended) return;
        if (s->stopped()) return s->end();
        // The frame captured next is this one: it must still show every picture.
        if (s->surface->picturesLoading().empty() && s->look().settled) return s->end();
        s->videosDone = false;
        s->timer->start();
    });
}

}  // namespace

QFuture<void> settleExportSurface(const std::shared_ptr<ExportSurface>& surface, state::Container& container,
                                  std::function<bool()> stop) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> result = promise->future();
    ExportSurface* context = surface.get();
    surface->nextFrame().then(context, [promise, surface, &container, stop = std::move(stop)] {
        const bool videos = surface->state() && !surface->state()->videoPositions.empty();
        if (!videos && surface->picturesLoading().empty()) return promise->finish();
        surface->nextFrame().then(surface.get(), [promise, surface, &container, stop] {
            auto s = std::make_shared<Settling>(Settling{.promise = promise,
                                                         .surface = surface,
                                                         .pool = container.read(videoPoolProvider),
                                                         .clock = container.read(editorClockProvider),
                                                         .stop = stop});
            s->startedAt = s->progressAt = s->clock->now();
            s->timer = new QTimer(surface.get());
            s->timer->setInterval(pollMs);
            QObject::connect(s->timer, &QTimer::timeout, surface.get(), [s] { settleStep(s); });
            s->timer->start();
            settleStep(s);
        });
    });
    return result;
}

}  // namespace brivon
