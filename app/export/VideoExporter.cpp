/*
 * Drives one export by method calls to a host that writes the file. run sends "start", and its
 * reply starts the native, precise or fast mode; each mode passes through afterMode, which sends
 * "finish" or "cancel", unless fail ends the export first. Every step is started by the reply or
 * future of the one before, so frames go out one at a time. cancelled_ is only a request, read
 * between steps, while ended_ marks the final outcome and makes late replies and futures do
 * nothing.
 */
#include "VideoExporter.h"

#include "ExportClockText.h"
#include "ExportFailure.h"
#include "JsonChannelValue.h"
#include "l10n/AppLocalizations.h"
#include "media/MediaStore.h"
#include "model/SceneJsonWriter.h"
#include "state/ErrorText.h"

#include <QDebug>
#include <QPointer>

#include <cmath>
#include <cstring>
#include <utility>

namespace brivon {

namespace {

const QString channelName = QStringLiteral("app.brivon/export");

// Gives "code: message", or the code alone when the message is empty; a method the host does not
// know is named instead, since such a reply carries no error text.
QString textOf(const QString& method, const ui::MethodReply& reply) {
    if (reply.isNotImplemented()) return QStringLiteral("notImplemented: ") + method;
    const ui::MethodError& error = reply.error();
    return error.message.isEmpty() ? error.code : error.code + QStringLiteral(": ") + error.message;
}

}  // namespace

VideoExporter::VideoExporter(ui::Messenger messenger, Editor editor, std::shared_ptr<const AppLocalizations> l10n,
                             QObject* parent)
    : QObject(parent), channel_(channelName, std::move(messenger)), editor_(std::move(editor)), l10n_(std::move(l10n)) {}

// The stopwatch is valid only once run has started it, so an exporter that never ran, or one that
// already ended, sends nothing.
VideoExporter::~VideoExporter() {
    // An export under way has nobody to report to any more: the host lets it go.
    if (stopwatch_.isValid() && !ended_) channel_.invokeMethod(QStringLiteral("cancel"), {}, nullptr);
}

void VideoExporter::call(const QString& method, const ui::ChannelValue& arguments, Reply onValue) {
    // The reply may arrive after this object is gone, hence the QPointer. onValue sees successful
    // replies only; an error or an unknown method goes to fail.
    channel_.invokeMethod(method, arguments, [self = QPointer<VideoExporter>(this), method, onValue](ui::MethodReply reply) {
        if (!self || self->ended_) return;
        if (reply.isSuccess())
            onValue(reply.value());
        else
            self->fail(reply.isError() ? exportFailureKind(reply.error().code) : FailureKind::Unexpected, textOf(method, reply));
    });
}

void VideoExporter::emitProgress(double fraction, const QString& label, bool done, bool cancelled,
                                 std::optional<QString> error) {
    ExportProgress record{.fraction = fraction, .label = label, .done = done, .cancelled = cancelled, .error = std::move(error)};
    // The first report carries no elapsed time: started_ is still false then, although run has
    // already started the stopwatch.
    if (stopwatch_.isValid() && started_) record.elapsed = std::chrono::milliseconds(stopwatch_.elapsed());
    started_ = true;
    emit progress(record);
    if (done) emit finished();
}

void VideoExporter::fail(FailureKind kind, const QString& detail, const QString& subject) {
    if (ended_) return;
    // Set before anything is sent or reported, so that replies still under way are dropped and a
    // second failure reports nothing.
    ended_ = true;
    rendering_ = false;
    lastCapture_.clear();
    qWarning().noquote() << "[export] exportação falhou:" << detail;
    channel_.setMethodCallHandler(nullptr);
    channel_.invokeMethod(QStringLiteral("cancel"), {}, nullptr);
    // An unexpected failure shows the user a general sentence; its technical detail goes to the
    // log only.
    emitProgress(0, l10n_->exportFailed(), true, false,
                 kind == FailureKind::Unexpected ? l10n_->exportFailedSentence() : l10n_->failure(kind, subject));
}

void VideoExporter::settleThen(Duration at, std::function<void()> next) {
    // The continuation takes the future itself, not its result, so that it also runs when settling
    // failed; waitForFinished then rethrows the error here.
    editor_.settle(at).then(this, [this, next = std::move(next)](QFuture<void> settled) {
        if (ended_) return;
        try {
            settled.waitForFinished();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            const FailureSummary summary = summarizeFailure(error);
            return fail(summary.kind, state::errorText(error), summary.subject);
        }
        // Outside the try block, so an exception from the next step is not taken for a failed
        // settle.
        next();
    });
}

void VideoExporter::cancel() {
    cancelled_ = true;
    // The host's render loop reads its own flag: it must hear of the cancel now.
    if (rendering_) channel_.invokeMethod(QStringLiteral("cancel"), {}, nullptr);
}

void VideoExporter::run(const QString& mediaRoot, const QString& outputPath, const ScenePtr& scene,
                        const ExportSettings& settings) {
    mediaRoot_ = mediaRoot;
    scene_ = scene;
    settings_ = settings;
    // Rounds to a whole number, then down to an even one: 1081 gives 1080. NaN and infinity give
    // 0.
    const auto even = [](double v) {
        const qint64 whole = std::llround(std::isfinite(v) ? v : 0);
        return static_cast<int>(whole / 2 * 2);
    };
    size_ = QSize(even(settings.resolution.width()), even(settings.resolution.height()));
    const MediaStore store(mediaRoot, MediaStore::findAssetFolder());
    // The end is start plus length(), not settings.end, so a range whose start lies past its end
    // gives an empty span, not a negative one.
    ui::ChannelValue::List clips = audioClips(*scene, settings.start, settings.start + settings.length(), store);
    stopwatch_.start();
    emitProgress(0, l10n_->exportPreparing());
    // The host takes both bit rates in bits per second: 192 kbps of audio is sent as 192000.
    const ui::ChannelValue::Map start{{"path", outputPath},
                                      {"width", size_.width()},
                                      {"height", size_.height()},
                                      {"fps", settings.fps},
                                      {"codec", videoCodecName(settings.codec)},
                                      {"bitrate", settings.videoBitrate()},
                                      {"audioBitrate", static_cast<qint64>(settings.audioBitrateKbps) * 1000},
                                      {"audioClips", std::move(clips)},
                                      {"surfaceInput", false}};
    // The reply may come after run has returned, so the callback reads the mode from the kept copy
    // and not from the caller's reference.
    call(QStringLiteral("start"), start, [this](const ui::ChannelValue&) {
        switch (settings_.mode) {
        case ExportMode::native:
            return runNative();
        case ExportMode::fast:
            return runFast();
        case ExportMode::precise:
            return runPrecise();
        }
    });
}

void VideoExporter::afterMode() {
    lastCapture_.clear();
    if (ended_) return;
    if (cancelled_) {
        // ended_ is set in the reply and not before the call: call drops replies once it is set,
        // and the final report would be lost. The same holds for "finish" below.
        call(QStringLiteral("cancel"), {}, [this](const ui::ChannelValue&) {
            ended_ = true;
            emitProgress(0, l10n_->exportCancelled(), true, true);
        });
        return;
    }
    emitProgress(1, l10n_->exportFinishing());
    call(QStringLiteral("finish"), {}, [this](const ui::ChannelValue&) {
        ended_ = true;
        emitProgress(1, l10n_->exportCompleted(), true);
    });
}

void VideoExporter::runNative() {
    channel_.setMethodCallHandler([self = QPointer<VideoExporter>(this)](ui::MethodCall call, ui::MethodResponder respond) {
        // Answered before any check, so the host gets its reply even when the exporter is gone or
        // has ended.
        respond.success();
        if (!self || self->ended_ || call.method != u"progress") return;
        const ui::ChannelValue& a = call.arguments;
        self->emitProgress(a.value(QStringLiteral("fraction")).asDouble().value_or(0),
                           self->l10n_->exportFrameOf(a.value(QStringLiteral("frame")).asInt().value_or(0),
                                                a.value(QStringLiteral("total")).asInt().value_or(0)));
    });
    // The host is given a length but no start time, so the scene itself is shifted by the start of
    // the range.
    const ScenePtr shifted = shift(scene_, settings_.start)->copyWith({.resolution = settings_.resolution});
    const ui::ChannelValue::Map render{{"scene", channelValueOf(toJson(*shifted))},
                                       {"lengthMs", static_cast<qint64>(settings_.length().count() / 1000)},
                                       {"mediaRoot", mediaRoot_}};
    // From here on cancel() sends the message itself; before this it only sets the flag, which the
    // next line reads.
    rendering_ = true;
    // A cancel asked for before the render began reaches the host with it.
    if (cancelled_) channel_.invokeMethod(QStringLiteral("cancel"), {}, nullptr);
    call(QStringLiteral("renderNative"), render, [this](const ui::ChannelValue& value) {
        rendering_ = false;
        channel_.setMethodCallHandler(nullptr);
        // A cancelled render comes back as a successful reply, so it is turned into the flag that
        // sends afterMode down its cancel branch.
        if (value.asString() == QStringLiteral("cancelled")) cancelled_ = true;
        afterMode();
    });
}

void VideoExporter::appendCapture(qint64 timeMs, std::function<void()> next) {
    const std::optional<QImage> picture = editor_.capture ? editor_.capture(size_) : std::nullopt;
    // A missing capture function fails here as well. The size must match exactly, because the copy
    // below reads size_.height() rows of size_.width() pixels.
    if (!picture || picture->size() != size_) return fail(FailureKind::Unexpected, QStringLiteral("superfície de exportação ilegível"));
    // The drawn image is premultiplied ARGB; this gives plain bytes in the order R, G, B, A on any
    // machine.
    const QImage rgba = picture->convertToFormat(QImage::Format_RGBA8888);
    QByteArray bytes;
    const qsizetype row = static_cast<qsizetype>(size_.width()) * 4;
    bytes.resize(row * size_.height());
    // Copied row by row to give the host tightly packed rows, whatever the image's own stride. At
    // 1920 × 1080 a row is 7680 bytes and the frame 8,294,400.
    for (int y = 0; y < size_.height(); ++y) std::memcpy(bytes.data() + y * row, rgba.constScanLine(y), static_cast<std::size_t>(row));
    // fastFrames_ is set only in fast mode, whose endFast may write the last picture once more.
    if (fastFrames_) lastCapture_ = bytes;
    appendFrame(timeMs, bytes, std::move(next));
}

// next runs only after the host has accepted the frame, so a slow host holds back the capture and
// frames do not pile up.
void VideoExporter::appendFrame(qint64 timeMs, const QByteArray& rgba, std::function<void()> next) {
    call(QStringLiteral("appendFrame"), ui::ChannelValue::Map{{"timeMs", timeMs}, {"rgba", rgba}},
         [next = std::move(next)](const ui::ChannelValue&) { next(); });
}

void VideoExporter::runPrecise() {
    preciseFrame(0, ExportFrameGrid(settings_.fps).frameCount(settings_.length()));
}

void VideoExporter::preciseFrame(qint64 index, qint64 count) {
    if (ended_) return;
    // A range without frames goes straight to afterMode, with no seek or capture.
    if (cancelled_ || index >= count) return afterMode();
    // Computed from the index, not added up, so rounding does not accumulate: at 30 fps frame 1 is
    // at 33,333 µs and frame 3 at exactly 100,000 µs.
    const Duration d(std::llround(static_cast<double>(index) * 1'000'000 / settings_.fps));
    const Duration at = settings_.start + d;
    editor_.seek(at);
    settleThen(at, [this, index, count, d] {
        // A settle cut short by the cancel may show less than the frame.
        if (cancelled_) return afterMode();
        // The file's time starts at 0, so the host gets d without the start of the range, cut to
        // milliseconds: 33,333 µs is sent as 33.
        appendCapture(d.count() / 1000, [this, index, count] {
            emitProgress(static_cast<double>(index + 1) / static_cast<double>(count), l10n_->exportFrameOf(index + 1, count));
            preciseFrame(index + 1, count);
        });
    });
}

void VideoExporter::runFast() {
    // Pictures that first show later would otherwise load while the timeline plays on.
    if (!editor_.loadPictures) return startFast();
    editor_.loadPictures(settings_.start, settings_.start + settings_.length()).then(this, [this] {
        if (!ended_) startFast();
    });
}

void VideoExporter::startFast() {
    if (cancelled_) return afterMode();
    editor_.seek(settings_.start);
    settleThen(settings_.start, [this] {
        if (cancelled_) return afterMode();
        // Made only now, after the settle; from here on appendCapture also keeps each picture for
        // endFast.
        fastFrames_.emplace(settings_.fps, settings_.length());
        if (fastFrames_->admit(0) < 0) return afterMode();
        appendCapture(0, [this] {
            // Play time counts from the moment the host has taken frame 0, so settling and the
            // first capture use up none of the range.
            playStart_ = now();
            editor_.play();
            fastFrame();
        });
    });
}

// Only differences between two readings are used, so the origin does not matter, but both must
// come from the same clock.
Duration VideoExporter::now() const {
    if (editor_.clock) return editor_.clock();
    return std::chrono::duration_cast<Duration>(std::chrono::nanoseconds(stopwatch_.nsecsElapsed()));
}

void VideoExporter::fastFrame() {
    if (ended_) return;
    if (cancelled_) {
        editor_.pause();
        return afterMode();
    }
    // One turn of the capture loop. Playback goes on while a frame is copied and sent, so a slow
    // machine writes fewer distinct pictures, not a longer file.
    editor_.nextFrame().then(this, [this] {
        if (ended_) return;
        const Duration length = settings_.length();
        const Duration g = now() - playStart_;
        if (cancelled_ || g >= length) {
            editor_.pause();
            return endFast();
        }
        const qint64 last = std::chrono::duration_cast<std::chrono::milliseconds>(g).count();
        // Not yet time for another picture: wait for the next drawn frame and look again.
        if (!fastFrames_->due(last)) return fastFrame();
        // Never a frame without one of its pictures: the next one that has them all is written.
        if (editor_.showsEveryPicture && !editor_.showsEveryPicture()) return fastFrame();
        // A late capture goes on the next free frame: the range ends at its frame count.
        const qint64 frame = fastFrames_->admit(last);
        // No free frame is left in the range, so the capture ends even if some play time remains.
        if (frame < 0) {
            editor_.pause();
            return endFast();
        }
        // The frame is stamped with its place on the grid, not with the moment it was captured.
        appendCapture(fastFrames_->grid().timeOf(frame), [this, last, length, g] {
            // Progress follows play time, not frames written: 1250 ms of a 5 s range gives 0.25.
            // The lower bound of 1 avoids dividing by zero for a range under a millisecond.
            const qint64 lengthMs = std::max<qint64>(length.count() / 1000, 1);
            emitProgress(static_cast<double>(last) / static_cast<double>(lengthMs),
                         l10n_->exportTimeOfLength(exportClockText(g), exportClockText(length), fastFrames_->written()));
            fastFrame();
        });
    });
}

void VideoExporter::endFast() {
    // When the grid gives a closing frame, the last captured picture is sent again at that frame's
    // time. A cancel, a negative frame or no kept picture goes straight to afterMode.
    const qint64 closing = fastFrames_->closingFrame();
    const QByteArray last = std::exchange(lastCapture_, {});
    if (cancelled_ || closing < 0 || last.isEmpty()) return afterMode();
    appendFrame(fastFrames_->grid().timeOf(closing), last, [this] { afterMode(); });
}

}  // namespace brivon
