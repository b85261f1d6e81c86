/*
 * Answers thumbnail calls from the app with JPEG bytes. A call is checked as it arrives, then
 * opening, decoding, scaling and encoding run as one job on the work pool, whose result becomes
 * the answer. A step that fails yields an empty array, which the job turns into a null value.
 */
#include "ThumbnailPlugin.h"

#include "channels/ChannelNames.h"
#include "native/SequentialVideoSource.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace brivon::host {

ThumbnailPlugin::ThumbnailPlugin(ui::Messenger hostMessenger)
    : workers_(threadCount, QStringLiteral("[video] falha ao fazer a miniatura de um vídeo:")),
      channel_(channelNames::thumbnail, std::move(hostMessenger)) {
    channel_.setMethodCallHandler([this](ui::MethodCall call, ui::MethodResponder respond) { handle(call, respond); });
}

void ThumbnailPlugin::handle(const ui::MethodCall& call, const ui::MethodResponder& respond) {
    const std::optional<QString> path = call.arguments.value("path").asString();
    if (call.method != u"thumbnail" || !path) return respond.notImplemented();
    // The job owns copies of the path and the parsed width, as `call` is only a reference that may
    // be gone when it runs.
    workers_.answerLater(respond, [path = *path, width = requestedWidth(call.arguments.value("width"))]() -> ui::ChannelValue {
        QByteArray bytes = thumbnail(path, width);
        if (bytes.isEmpty()) return {};
        return bytes;
    });
}

int ThumbnailPlugin::requestedWidth(const ui::ChannelValue& width) {
    const std::optional<std::int64_t> whole = width.asInt();
    if (!whole || *whole < 1 || *whole > std::numeric_limits<int>::max()) return defaultWidth;
    return static_cast<int>(*whole);
}

double ThumbnailPlugin::frameTime(double duration) {
    if (!std::isfinite(duration) || duration <= 0) return earliestSeconds;
    // A 60 s video gives 6 s; a 0.5 s one gives 0.05, which is raised to 0.1.
    return std::max(duration / 10, earliestSeconds);
}

QByteArray ThumbnailPlugin::thumbnail(const QString& path, int width) {
    const std::unique_ptr<SequentialVideoSource> source = SequentialVideoSource::open(path);
    if (!source) return {};
    const std::optional<QImage> frame = source->frame(frameTime(source->duration()));
    if (!frame || frame->isNull()) return {};
    width = std::max(width, 1);
    // Small frames are not enlarged; at width 320 a 1920×1080 frame becomes 320×180.
    if (frame->width() <= width && frame->height() <= width) return jpeg(*frame);
    return jpeg(frame->scaled(width, width, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QByteArray ThumbnailPlugin::jpeg(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    // A failed write may leave partial bytes, so they are discarded.
    if (!writer.write(picture)) return {};
    return bytes;
}

}  // namespace brivon::host
