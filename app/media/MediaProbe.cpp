#include "MediaProbe.h"

#include "BackgroundTask.h"
#include "MediaStoreNotifier.h"
#include "audio/FfmpegAudioPlayer.h"
#include "render/video/FfmpegVideoPlayer.h"
#include "state/Container.h"
#include "state/WhenFinished.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPromise>

namespace brivon {

namespace {

using Probe = QPromise<std::optional<Duration>>;

std::optional<Duration> fromMillis(qint64 ms) {
    if (ms <= 0) return std::nullopt;
    return std::chrono::milliseconds(ms);
}

}  // namespace

QFuture<std::optional<Duration>> probeVideoDuration(state::Container& container, const QString& path, bool asset) {
    std::optional<QString> file;
    try {
        const auto store = requireMediaStore(container.read(mediaStoreProvider));
        if (!asset || path.startsWith(QStringLiteral("assets/"))) file = store->resolve(path);
    } catch (...) {
        return failedFuture<std::optional<Duration>>();
    }
    if (!file) return finishedFuture(std::optional<Duration>());
    auto player = std::make_shared<FfmpegVideoPlayer>(*file);
    auto probe = std::make_shared<Probe>();
    probe->start();
    state::whenFinished(player->initialise(), QCoreApplication::instance(), [player, probe](QFuture<void> opened) {
        std::optional<Duration> duration;
        try {
            opened.waitForFinished();
            duration = fromMillis(player->value().durationMs);
        } catch (...) {
        }
        player->release();
        probe->addResult(duration);
        probe->finish();
    });
    return probe->future();
}

QFuture<std::optional<Duration>> probeAudioDuration(const QString& file) {
    if (!QFileInfo(file).isFile()) return finishedFuture(std::optional<Duration>());
    auto player = std::make_shared<FfmpegAudioPlayer>();
    auto probe = std::make_shared<Probe>();
    probe->start();
    state::whenFinished(player->load(file), QCoreApplication::instance(), [player, probe](QFuture<void> loaded) {
        std::optional<Duration> duration;
        try {
            loaded.waitForFinished();
            if (const std::optional<qint64> ms = player->durationMs()) duration = fromMillis(*ms);
        } catch (...) {
        }
        player->dispose();
        probe->addResult(duration);
        probe->finish();
    });
    return probe->future();
}

}  // namespace brivon
