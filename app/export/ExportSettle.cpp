#include "ExportSettle.h"

#include "ExportSurface.h"
#include "editor/DerivedScenes.h"
#include "editor/SharedVideoPool.h"
#include "render/VideoPool.h"
#include "state/Container.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QTimer>

#include <cstdlib>

namespace brivon {

namespace {

constexpr qint64 windowMs = 400;
constexpr int pollMs = 8;
constexpr qint64 toleranceUs = 40'000;

bool settled(const OrderedMap<qint64>& positions, const VideoPool& pool) {
    for (const auto& [key, asked] : positions) {
        const VideoPlayerPtr player = pool.players().value(key);
        if (!player) continue;
        const VideoPlayerValue value = player->value();
        if (!value.initialised) continue;
        if (std::llabs(value.positionMs * 1000 - asked * 1000) > toleranceUs) return false;
    }
    return true;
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
                if (pool && !settled(positions, *pool) && clock->elapsed() < windowMs) return;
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
