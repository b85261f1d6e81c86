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

}  // namespace

QFuture<void> settleExportSurface(const std::shared_ptr<ExportSurface>& surface, state::Container& container) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> result = promise->future();
    ExportSurface* context = surface.get();
    surface->nextFrame().then(context, [promise, surface, &container] {
        const OrderedMap<qint64> positions = container.read(outputStateProvider)->videoPositions;
        if (positions.empty()) return promise->finish();
        surface->nextFrame().then(surface.get(), [promise, surface, positions, &container] {
            const std::shared_ptr<VideoPool> pool = container.read(videoPoolProvider);
            auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            auto timer = new QTimer(surface.get());
            timer->setInterval(pollMs);
            const auto look = [promise, surface, positions, pool, clock, timer] {
                if (pool && !settled(positions, *pool)) {
                    // A picture a seek made ready shows only once the surface draws again.
                    if (clock->elapsed() < hangMs) {
                        surface->nextFrame();
                        return;
                    }
                    qWarning().noquote() << "[export] vídeos sem o quadro pedido após" << hangMs
                                         << "ms:" << unsettled(positions, *pool).join(QStringLiteral(", "));
                }
                timer->stop();
                timer->deleteLater();
                surface->nextFrame().then(surface.get(), [promise] { promise->finish(); });
            };
            QObject::connect(timer, &QTimer::timeout, surface.get(), look);
            timer->start();
            look();
        });
    });
    return result;
}

}  // namespace brivon
