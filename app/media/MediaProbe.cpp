/*
 * Answers how long a media file lasts, as a future holding a duration or none. For video, the path
 * is resolved through the media store before the call returns, and only the decoder's work goes to
 * the background. For audio, the file is loaded into a temporary player and a promise is completed
 * once the load ends. A file that cannot be decoded has no duration, but a store that is not ready
 * makes the video future fail.
 */
#include "MediaProbe.h"

#include "BackgroundTask.h"
#include "MediaStoreNotifier.h"
#include "audio/FfmpegAudioPlayer.h"
#include "VideoDecoder.h"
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
        // With `asset` set, a path outside "assets/" never reaches the store and ends as none.
        if (!asset || path.startsWith(QStringLiteral("assets/"))) file = store->resolve(path);
    } catch (...) {
        return failedFuture<std::optional<Duration>>();
    }
    if (!file) return finishedFuture(std::optional<Duration>());
    // Only the container is read: no player, no sound device.
    return runInBackground([file = *file]() -> std::optional<Duration> {
        try {
            const std::unique_ptr<VideoDecoder> decoder = VideoDecoder::open(file.toStdString(), {.video = true, .audio = false});
            if (!decoder->hasVideo()) return std::nullopt;
            // Integer division: 999 µs becomes 0 ms, which fromMillis() turns into none.
            return fromMillis(decoder->durationUs() / 1000);
        } catch (const DecodeError&) {
            return std::nullopt;
        }
    });
}

QFuture<std::optional<Duration>> probeAudioDuration(const QString& file) {
    if (!QFileInfo(file).isFile()) return finishedFuture(std::optional<Duration>());
    auto player = std::make_shared<FfmpegAudioPlayer>();
    auto probe = std::make_shared<Probe>();
    probe->start();
    state::whenFinished(player->load(file), QCoreApplication::instance(), [player, probe](QFuture<void> loaded) {
        std::optional<Duration> duration;
        try {
            // The load has already ended here; this call rethrows its exception, so that
            // durationMs() is not asked after a failed load.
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
