/*
 * Draws a scene picture by picture on the calling thread and hands the results to a VideoWriter,
 * along with the stretch of sound that goes with them. A pass of the loop borrows a buffer, draws,
 * appends and then mixes sound, so the writer's limited buffers set the pace. The small time
 * functions turn a length and a rate into frame counts and times, and the loop takes its drawing
 * times and its file times from them. A cancel, a refusal by the writer or an unreadable medium
 * ends the loop, and the outcome comes back as a value.
 */
#include "NativeExportRender.h"

#include "export/ExportFailure.h"
#include "native/NativeCompositor.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace brivon::host {

namespace {

using Clock = std::chrono::steady_clock;
using Result = NativeExportRender::Result;

// `bufferMessage` counts only while the writer has no error text of its own, so that a recorded
// cause wins over the generic one.
Result failure(const VideoWriter& writer, VideoWriter::Outcome outcome, const QString& bufferMessage) {
    switch (outcome) {
    case VideoWriter::Outcome::timeout:
        return {Result::Kind::failed, QStringLiteral("timeout"), QStringLiteral("encoder ocupado")};
    case VideoWriter::Outcome::cancelled:
        return {Result::Kind::cancelled, {}, {}};
    case VideoWriter::Outcome::failed:
    case VideoWriter::Outcome::accepted:
        break;
    }
    if (!bufferMessage.isEmpty() && writer.error().isEmpty())
        return {Result::Kind::failed, QStringLiteral("buffer"), bufferMessage};
    const QString error = writer.error();
    const QString code = exportFailureCode(writer.errorKind());
    return {Result::Kind::failed, code.isEmpty() ? QStringLiteral("append") : code,
            error.isEmpty() ? QStringLiteral("falha ao gravar quadro") : error};
}

}  // namespace

qint64 NativeExportRender::frameCount(qint64 lengthMs, int fps) {
    if (lengthMs <= 0 || fps <= 0) return 0;
    // 1001 ms at 30 fps is 30.03 frames, so 31 are drawn.
    const double frames = std::ceil(static_cast<double>(lengthMs) / 1000.0 * fps);
    return static_cast<qint64>(std::min(frames, static_cast<double>(std::numeric_limits<qint32>::max())));
}

qint64 NativeExportRender::frameTimeMs(qint64 index, int fps) {
    return static_cast<qint64>(static_cast<double>(index) * 1000.0 / fps);
}

qint64 NativeExportRender::frameTimeUs(qint64 index, int fps) {
    return std::llround(static_cast<double>(index) * 1e6 / fps);
}

qint64 NativeExportRender::endMs(qint64 frames, int fps) {
    if (frames <= 0) return 0;
    // 30 frames at 30 fps end at 966 + 33 = 999 ms, since both parts are truncated.
    return frameTimeMs(frames - 1, fps) + std::max<qint64>(1, 1000 / std::max(1, fps));
}

NativeExportRender::Result NativeExportRender::run(std::shared_ptr<const NativeScene> scene, const QString& mediaRoot,
                                                   qint64 frames, int fps, VideoWriter& writer,
                                                   const std::atomic_bool& cancel, const Progress& progress,
                                                   ExportAudioMix* sound, std::chrono::milliseconds wait) {
    NativeCompositor compositor(std::move(scene), mediaRoot);
    Result result;
    Clock::time_point lastReport = Clock::now();
    for (qint64 i = 0; i < frames; ++i) {
        if (cancel.load()) break;
        VideoWriter::Outcome outcome = VideoWriter::Outcome::accepted;
        std::optional<QImage> buffer = writer.takeBuffer(Clock::now() + wait, &outcome);
        if (!buffer) {
            result = failure(writer, outcome, QStringLiteral("sem buffer"));
            break;
        }
        const qint64 timeMs = frameTimeMs(i, fps);
        compositor.render(frameTimeUs(i, fps), *buffer);
        // The media files that could not be read were left out before the start: one that cannot
        // be read now (deleted, replaced) must not leave its layer out unnoticed.
        if (!compositor.unreadMedia().isEmpty()) {
            const QStringList unread(compositor.unreadMedia().begin(), compositor.unreadMedia().end());
            result = {Result::Kind::failed, exportFailureCode(FailureKind::MediaUnreadable),
                      QStringLiteral("mídia ilegível durante o export: ") + unread.join(QStringLiteral(", "))};
            break;
        }
        outcome = writer.append(*buffer, timeMs, Clock::now() + wait, true);
        // Drops this hold on the shared pixels: with a second holder left, drawing into the buffer
        // when it is reused would make Qt copy it first.
        buffer.reset();
        if (outcome != VideoWriter::Outcome::accepted) {
            result = failure(writer, outcome, {});
            break;
        }
        if (sound) {
            // Frame 0 at 30 fps asks for sound up to 0 + 33 + 300 = 333 ms.
            const qint64 untilMs = std::min(timeMs + std::max<qint64>(1, 1000 / fps) + soundLeadMs, endMs(frames, fps));
            const std::vector<float> samples = sound->next(ExportAudioMix::framesOf(untilMs), cancel);
            // The samples are interleaved stereo, so half their number is the count of sample
            // frames.
            if (!samples.empty() && !writer.appendAudio(samples.data(), static_cast<qint64>(samples.size() / 2))) {
                result = failure(writer, VideoWriter::Outcome::failed, {});
                break;
            }
        }
        // The writer's threads can fail after append() has accepted the frame; after the last
        // frame no further takeBuffer() would report it.
        if (writer.failed()) {
            result = failure(writer, VideoWriter::Outcome::failed, {});
            break;
        }
        const Clock::time_point now = Clock::now();
        if (now - lastReport > progressInterval || i == frames - 1) {
            lastReport = now;
            if (progress) progress(i + 1, frames);
        }
    }
    compositor.stopVideos();
    // A failure already found keeps its message, while a cancel that comes after the last frame
    // still turns ok into cancelled.
    if (cancel.load() && result.kind != Result::Kind::failed) result = {Result::Kind::cancelled, {}, {}};
    return result;
}

}  // namespace brivon::host
