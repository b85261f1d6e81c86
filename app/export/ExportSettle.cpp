#include "ExportSettle.h"

#include "ExportSurface.h"
#include "show/DerivedScenes.h"
#include "show/SharedVideoPool.h"
#include "render/VideoPool.h"
#include "state/Container.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPromise>
#include <QStringList>
#include <QTimer>

namespace brivon {

namespace {

// Only bounds a hang: a video whose picture never comes is exported as it shows.
constexpr qint64 hangMs = 2000;
constexpr int pollMs = 8;

// Every opened player of the positions shows the picture of its position: its seek is over and the
// picture drawn is the one the seek landed on, at or before the position.
bool settled(const OrderedMap<qint64>& positions, const VideoPool& pool) {
    for (const auto& [key, asked] : positions) {
        const VideoPlayerPtr player = pool.players().value(key);
        if (!player) continue;
        const VideoPlayerValue value = player->value();
        if (!value.initialised) continue;
        if (player->seeking()) return false;
        const std::optional<qint64> shown = player->shownFrameUs();
        // Past the end of a video there is no picture to wait for.
        if (!shown) {
            if (value.durationMs > 0 && asked >= value.durationMs) continue;
            return false;
        }
        if (*shown > asked * 1000) return false;
    }
    return true;
}

QStringList unsettled(const OrderedMap<qint64>& positions, const VideoPool& pool) {
    QStringList keys;
    for (const auto& [key, asked] : positions) {
        const VideoPlayerPtr player = pool.players().value(key);
        if (!player || !player->value().initialised) continue;
        const std::optional<qint64> shown = player->shownFrameUs();
        keys << QStringLiteral("%1 (pedido %2 ms, mostrado %3)")
                    .arg(key)
                    .arg(asked)
                    .arg(shown ? QString::number(*shown) + QStringLiteral(" µs") : QStringLiteral("nada"));
    }
    return keys;
}

// One settling under way, kept by its timer's connection.
struct Settling {
    std::shared_ptr<QPromise<void>> promise;
    std::shared_ptr<ExportSurface> surface;
    OrderedMap<qint64> positions;
    std::shared_ptr<VideoPool> pool;
    std::function<bool()> stop;
    QElapsedTimer clock;
    QTimer* timer = nullptr;
    bool videosDone = false;
    bool picturesTold = false;
    bool ended = false;

    bool stopped() const { return !surface->isActive() || (stop && stop()); }

    void end() {
        if (ended) return;
        ended = true;
        timer->stop();
        timer->deleteLater();
        promise->finish();
    }
};

void settleStep(const std::shared_ptr<Settling>& s) {
    if (s->ended) return;
    if (s->stopped()) return s->end();
    if (!s->videosDone) {
        if (s->pool && !settled(s->positions, *s->pool)) {
            // A picture a seek made ready shows only once the surface draws again.
            if (s->clock.elapsed() < hangMs) {
                s->surface->nextFrame();
                return;
            }
            qWarning().noquote() << "[export] vídeos sem o quadro pedido após" << hangMs
                                 << "ms:" << unsettled(s->positions, *s->pool).join(QStringLiteral(", "));
        }
        s->videosDone = true;
    }
    // The surface draws again as soon as an image it left out has loaded.
    const std::vector<QString> loading = s->surface->picturesLoading();
    if (!loading.empty()) {
        if (!s->picturesTold && s->clock.elapsed() >= hangMs) {
            s->picturesTold = true;
            QStringList files;
            for (const QString& file : loading) files << file;
            qInfo().noquote() << "[export] quadro à espera de imagens há mais de" << hangMs
                              << "ms:" << files.join(QStringLiteral(", "));
        }
        return;
    }
    s->timer->stop();
    s->surface->nextFrame().then(s->surface.get(), [s] {
        if (s->ended) return;
        if (s->stopped() || s->surface->picturesLoading().empty()) return s->end();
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
        const OrderedMap<qint64> positions = container.read(outputStateProvider)->videoPositions;
        if (positions.empty() && surface->picturesLoading().empty()) return promise->finish();
        surface->nextFrame().then(surface.get(), [promise, surface, positions, &container, stop] {
            auto s = std::make_shared<Settling>(Settling{.promise = promise,
                                                         .surface = surface,
                                                         .positions = positions,
                                                         .pool = container.read(videoPoolProvider),
                                                         .stop = stop});
            s->clock.start();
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
