#include "WaveformCache.h"

#include "WaveformChannel.h"
#include "media/BackgroundTask.h"
#include "media/FileOps.h"
#include "media/MediaStoreNotifier.h"
#include "media/RegularFile.h"
#include "platform/HostMessenger.h"
#include "uiengine/MethodChannel.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

#include <cmath>
#include <optional>

namespace brivon {

const state::Provider<std::shared_ptr<WaveformCache>> waveformCacheProvider{
    "waveformCache", [](state::Ref& ref) {
        state::Container& container = ref.container();
        return std::make_shared<WaveformCache>(WaveformCache::Services{
            .messenger = ref.read(hostMessengerProvider),
            .mediaStore = [&container] { return container.read(mediaStoreProvider); },
        });
    }};

namespace {

// A waveform of that many seconds with the peaks `number` reads; null when the duration is not
// finite in milliseconds or a peak is not a number.
template <class Peaks, class Number>
WaveformPtr waveformOf(double seconds, const Peaks& peaks, Number number) {
    const double ms = std::round(seconds * 1000);
    if (!std::isfinite(ms)) return nullptr;
    auto waveform = std::make_shared<Waveform>();
    waveform->durationMs = static_cast<qint64>(ms);
    for (const auto& peak : peaks) {
        const std::optional<double> value = number(peak);
        if (!value) return nullptr;
        waveform->peaks.push_back(*value);
    }
    return waveform;
}

WaveformPtr fromObject(const QJsonObject& object) {
    const QJsonValue duration = object.value("duration");
    const QJsonValue peaks = object.value("peaks");
    if (!duration.isDouble() || !peaks.isArray()) return nullptr;
    return waveformOf(duration.toDouble(), peaks.toArray(), [](const QJsonValue& peak) {
        return peak.isDouble() ? std::optional<double>(peak.toDouble()) : std::nullopt;
    });
}

WaveformPtr fromDocument(const QJsonDocument& document) {
    return document.isObject() ? fromObject(document.object()) : nullptr;
}

// The sidecar's JSON; none when it cannot be read whole, as when a write was cut off.
std::optional<QJsonDocument> readSidecar(const QString& file) {
    const std::unique_ptr<QFile> input = fileops::openRegularFileOrNull(file);
    if (!input) return std::nullopt;
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(input->readAll(), &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    return document;
}

// Replaces the sidecar whole or not at all.
void writeSidecar(const QString& file, const QByteArray& json) {
    try {
        fileops::writeAtomically(file, json);
    } catch (const FileError& error) {
        qWarning().noquote() << "[audio] picos não guardados:" << error.what();
    }
}

// The host's reply as a waveform; null for anything else.
WaveformPtr fromReply(const ui::ChannelValue& reply) {
    const std::optional<double> duration = reply.value("duration").asDouble();
    const ui::ChannelValue& peaks = reply.value("peaks");
    if (!duration || !peaks.isList()) return nullptr;
    return waveformOf(*duration, peaks.list(), [](const ui::ChannelValue& peak) { return peak.asDouble(); });
}

}  // namespace

WaveformPtr WaveformCache::fromJson(const QByteArray& json) {
    return fromDocument(QJsonDocument::fromJson(json));
}

QByteArray WaveformCache::toJson(const Waveform& waveform) {
    QJsonArray peaks;
    for (const double peak : waveform.peaks) peaks.append(peak);
    const QJsonObject object{{"duration", static_cast<double>(waveform.durationMs) / 1000}, {"peaks", peaks}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QFuture<WaveformPtr> WaveformCache::of(const QString& path) {
    if (const auto known = results_.constFind(path); known != results_.constEnd()) return *known;
    QFuture<WaveformPtr> result = load(path);
    results_.insert(path, result);
    return result;
}

QFuture<WaveformPtr> WaveformCache::load(const QString& path) {
    std::shared_ptr<const MediaStore> store;
    try {
        store = requireMediaStore(services_.mediaStore ? services_.mediaStore() : nullptr);
    } catch (const MediaStoreNotReady&) {
        return failedFuture<WaveformPtr>();
    }
    const std::optional<QString> media = store->resolve(path);
    if (!media) return finishedFuture(WaveformPtr());
    const QString sidecar = *media + ".peaks.json";
    // A sidecar that does not read (there is none, or its write was cut off) leaves it to the
    // host, whose peaks then replace it.
    if (const std::optional<QJsonDocument> stored = readSidecar(sidecar)) return finishedFuture(fromDocument(*stored));

    auto promise = std::make_shared<QPromise<WaveformPtr>>();
    promise->start();
    QFuture<WaveformPtr> future = promise->future();
    const ui::MethodChannel channel(waveformChannelName, services_.messenger);
    channel.invokeMethod(QStringLiteral("peaks"), ui::ChannelValue::Map{{"path", *media}, {"count", peakCount}},
                         [promise, sidecar](ui::MethodReply reply) {
                             WaveformPtr waveform = reply.isSuccess() ? fromReply(reply.value()) : nullptr;
                             // Peaks that arrived are worth drawing even when they cannot be
                             // kept for the next run, so a failed write is not a failure.
                             if (waveform) writeSidecar(sidecar, toJson(*waveform));
                             promise->addResult(std::move(waveform));
                             promise->finish();
                         });
    return future;
}

}  // namespace brivon
