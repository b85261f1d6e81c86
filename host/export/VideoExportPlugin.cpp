/*
 * Answers the export channel's calls by keeping one current session and queueing its slow work on
 * that session's single worker thread. `start` makes the file, the writer and the mix; frames,
 * whole renders and the ending then go through runFor(), which pairs work on the worker with a
 * follow-up on the main thread that sends the answer. A session that is cancelled, replaced or
 * finishing leaves `session_` but stays in `retiring_` until its queued work has been followed up.
 * The cancel flag and the writer's stop() cut short what still runs, and `alive_` keeps late
 * follow-ups from reaching a destroyed plugin.
 */
#include "VideoExportPlugin.h"

#include "ChannelJson.h"
#include "ExportAudioClip.h"
#include "ExportAudioMix.h"
#include "ExportFile.h"
#include "NativeExportRender.h"
#include "VideoWriter.h"
#include "export/ExportFailure.h"
#include "export/ExportSizeLimit.h"
#include "native/NativeScene.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace brivon::host {

namespace {

using Clock = std::chrono::steady_clock;

// Sample frames mixed per step in finish(), so that a long rest of sound reaches the writer in
// pieces rather than as one block.
constexpr qint64 audioChunkFrames = 4096;
constexpr qint64 minimumBitrate = 4'000'000;

const QString argsCode = QStringLiteral("args");
const QString stateCode = QStringLiteral("state");
const QString notStarted = QStringLiteral("export não iniciado");

// A failure's kind as its code where it has one, else the step that failed.
QString codeOf(FailureKind kind, const QString& step) {
    const QString code = exportFailureCode(kind);
    return code.isEmpty() ? step : code;
}

}  // namespace

// One export's state, held by the plugin and by the lambdas of its queued work, so that it can
// outlive its time as the current export. The rate and size are set before any work is queued and
// only read afterwards.
struct VideoExportPlugin::Session {
    std::unique_ptr<ExportFile> file;
    std::unique_ptr<VideoWriter> writer;
    int fps = 30;
    int width = 0;
    int height = 0;
    // The sound, mixed as the frames come; none without a sound track.
    std::unique_ptr<ExportAudioMix> sound;
    // Set on the main thread and read by the worker, hence atomic.
    std::atomic_bool cancel{false};
    // Main thread only.
    int running = 0;
    // Set when a render is queued and cleared in its follow-up, so it also covers the time the
    // render waits behind earlier frames.
    bool rendering = false;
    // No longer the current export: cancelled, replaced or finishing.
    bool detached = false;
    // One thread: frames are appended in the order they came, and the render, the mix and the
    // end of the file follow them.
    QThreadPool worker;

    Session() { worker.setMaxThreadCount(1); }
    // The order matters: stop() wakes work that waits in the writer, waitForDone() lets it end,
    // and only then may the mix and the writer it uses go. The writer goes before the file, so
    // that its handle is closed when the temporary file is removed.
    ~Session() {
        cancel = true;
        // There is no writer when start() failed before making one.
        if (writer) writer->stop();
        worker.waitForDone();
        sound.reset();
        writer.reset();
        file.reset();
    }
};

VideoExportPlugin::VideoExportPlugin(ui::Messenger hostMessenger, std::chrono::milliseconds writerWait)
    : channel_(channelName, std::move(hostMessenger)), writerWait_(writerWait) {
    channel_.setMethodCallHandler([this](ui::MethodCall call, ui::MethodResponder respond) { handle(call, respond); });
}

VideoExportPlugin::~VideoExportPlugin() {
    *alive_ = false;
    // With work still running this moves the session into `retiring_`, so that the wait below
    // covers it too.
    if (session_) abandon(session_);
    // These sessions are detached already, so detach() returns early and the vector does not grow
    // under this loop.
    for (const SessionPtr& session : retiring_) abandon(session);
    // Work still running holds its session: wait for it here, so that the last hold on a session
    // never goes on its own thread, whose end the session waits for. Work posted back finds the
    // plugin gone.
    for (const SessionPtr& session : retiring_) session->worker.waitForDone();
    session_.reset();
    retiring_.clear();
}

qint64 VideoExportPlugin::automaticBitrate(qint64 width, qint64 height) {
    // 1280 × 720 × 6 is 5,529,600 and stands; 640 × 480 × 6 is 1,843,200 and is lifted to
    // 4,000,000.
    return std::max(width * height * 6, minimumBitrate);
}

void VideoExportPlugin::handle(const ui::MethodCall& call, const ui::MethodResponder& respond) {
    if (call.method == u"start") return start(call.arguments, respond);
    if (call.method == u"appendFrame") return appendFrame(call.arguments, respond);
    if (call.method == u"renderNative") return renderNative(call.arguments, respond);
    if (call.method == u"finish") return finish(respond);
    if (call.method == u"cancel") {
        // stop() joins the writer's threads, so the answer waits for the picture they have in
        // hand. Without a current export the call succeeds as well.
        if (session_) abandon(session_);
        session_.reset();
        return respond.success();
    }
    respond.notImplemented();
}

// The work counts as running from the moment it is queued. Each `done` has to call workDone()
// once, or a detached session would stay in `retiring_` until the plugin goes.
void VideoExportPlugin::runFor(const SessionPtr& session, std::function<void()> work, std::function<void()> done) {
    ++session->running;
    session->worker.start([alive = std::weak_ptr<bool>(alive_), work = std::move(work), done = std::move(done)]() mutable {
        work();
        // Nothing of the export may stay with this thread: the last hold on it must go on the
        // main thread, which waits for this one.
        work = nullptr;
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        // Qt lets go of a queued functor on whichever thread drops the last hold on it, which may
        // be this one after the main thread has run it: `done` is moved out and ends there.
        QMetaObject::invokeMethod(
            application,
            [alive, done = std::move(done)]() mutable {
                const std::function<void()> finish = std::move(done);
                const std::shared_ptr<bool> plugin = alive.lock();
                // lock() fails once the plugin is gone, and a false flag means that its destructor
                // has begun; in both cases the follow-up is dropped and no answer is sent.
                if (plugin && *plugin) finish();
            },
            Qt::QueuedConnection);
    });
}

void VideoExportPlugin::workDone(const SessionPtr& session) {
    --session->running;
    // The caller's lambda still holds the session, so it lives through the rest of that follow-up
    // even when this erases the plugin's last hold.
    if (session->detached && session->running == 0) std::erase(retiring_, session);
}

void VideoExportPlugin::abandon(const SessionPtr& session) {
    // The flag is set before stop(), so that work woken by the writer already finds the export
    // cancelled.
    session->cancel = true;
    if (session->writer) session->writer->stop();
    detach(session);
}

void VideoExportPlugin::detach(const SessionPtr& session) {
    if (session->detached) return;
    session->detached = true;
    // With nothing running, no workDone() would come to take the session out again; it then ends
    // when the caller drops its own hold.
    if (session->running > 0) retiring_.push_back(session);
}

void VideoExportPlugin::start(const ui::ChannelValue& arguments, const ui::MethodResponder& respond) {
    const std::optional<QString> path = arguments.value(QStringLiteral("path")).asString();
    const std::optional<std::int64_t> width = arguments.value(QStringLiteral("width")).asInt();
    const std::optional<std::int64_t> height = arguments.value(QStringLiteral("height")).asInt();
    const std::optional<std::int64_t> fps = arguments.value(QStringLiteral("fps")).asInt();
    const QString codec = arguments.value(QStringLiteral("codec")).asString().value_or(QStringLiteral("h264"));
    // Sides must be even because 4:2:0 chroma halves both of them: 1080 passes, 1081 is refused,
    // and so is 14 for being below the minimum.
    const auto sizeOk = [](std::int64_t v) { return v >= minSize && v % 2 == 0; };
    if (!path || !width || !height || !fps || !sizeOk(*width) || !sizeOk(*height) || *fps < 1 || *fps > maxFps)
        return respond.error(argsCode, QStringLiteral("argumentos inválidos"));
    const int largest = ExportSizeLimit::largestSide(videoCodecOf(codec));
    if (*width > largest || *height > largest)
        return respond.error(exportFailureCode(FailureKind::CodecSize),
                             QStringLiteral("tamanho além do codec: %1 × %2").arg(*width).arg(*height));

    // The older export is given up only after the arguments have passed, so a call refused above
    // leaves it running. A failure further down leaves no current export at all.
    if (session_) abandon(session_);
    session_.reset();

    auto session = std::make_shared<Session>();
    session->fps = static_cast<int>(*fps);
    session->width = static_cast<int>(*width);
    session->height = static_cast<int>(*height);
    std::vector<ExportAudioClip> clips;
    for (const ui::ChannelValue& clip : arguments.value(QStringLiteral("audioClips")).list())
        clips.push_back(ExportAudioClip::read(clip));
    const qint64 bitrate = arguments.value(QStringLiteral("bitrate")).asInt().value_or(0);
    const qint64 audioBitrate = arguments.value(QStringLiteral("audioBitrate")).asInt().value_or(192000);
    // A video bitrate that is missing or below 1 becomes the automatic one. An audio bitrate of 0,
    // set when there are no clips or the given rate is not positive, makes the writer leave out
    // the sound track.
    VideoWriter::Settings settings{.width = session->width,
                                   .height = session->height,
                                   .fps = session->fps,
                                   .codec = codec,
                                   .bitrate = bitrate >= 1 ? bitrate : automaticBitrate(*width, *height),
                                   .audioBitrate = !clips.empty() && audioBitrate > 0 ? audioBitrate : 0};
    // The file comes first because the writer opens its temporary path. If a later step throws,
    // the local session goes at the return and takes the temporary file with it.
    try {
        session->file = std::make_unique<ExportFile>(*path);
        settings.file = session->file->temporary();
        session->writer = std::make_unique<VideoWriter>(settings);
        if (session->writer->hasAudio()) session->sound = std::make_unique<ExportAudioMix>(clips);
    } catch (const UserError& error) {
        return respond.error(codeOf(error.kind(), QStringLiteral("start")), QString::fromStdString(error.what()));
    } catch (const std::exception& error) {
        return respond.error(QStringLiteral("start"), QString::fromStdString(error.what()));
    }
    // The session becomes current only once everything in it has opened.
    session_ = std::move(session);
    respond.success();
}

void VideoExportPlugin::appendFrame(const ui::ChannelValue& arguments, const ui::MethodResponder& respond) {
    const std::optional<std::int64_t> timeMs = arguments.value(QStringLiteral("timeMs")).asInt();
    std::optional<QByteArray> rgba = arguments.value(QStringLiteral("rgba")).asBytes();
    if (!timeMs || !rgba) return respond.error(argsCode, QStringLiteral("quadro inválido"));
    if (!session_) return respond.error(stateCode, notStarted);
    const SessionPtr session = session_;
    // The image below reads the raw bytes by width and height alone, so the size must match
    // exactly: 1920 × 1080 needs 8,294,400 bytes. The product is taken in 64 bits.
    if (static_cast<qint64>(rgba->size()) != static_cast<qint64>(session->width) * session->height * 4)
        return respond.error(argsCode, QStringLiteral("quadro inválido"));

    // The picture keeps its bytes alive for as long as the writer's queue holds it.
    auto* bytes = new QByteArray(std::move(*rgba));
    const QImage frame(
        reinterpret_cast<uchar*>(bytes->data()), session->width, session->height, session->width * 4,
        QImage::Format_RGBA8888, [](void* owned) { delete static_cast<QByteArray*>(owned); }, bytes);
    // Written by the work and read by the follow-up, which is posted only after the work has
    // ended, so it needs no lock.
    auto outcome = std::make_shared<VideoWriter::Outcome>(VideoWriter::Outcome::accepted);
    runFor(
        session,
        [session, frame, time = *timeMs, outcome, wait = writerWait_] {
            VideoWriter& writer = *session->writer;
            *outcome = writer.append(frame, time, Clock::now() + wait);
            if (*outcome != VideoWriter::Outcome::accepted || !session->sound) return;
            // The sound follows up to the end of this frame: where the next one comes is not known.
            const qint64 until = ExportAudioMix::framesOf(time + std::max(1, 1000 / session->fps));
            // For a frame at 1000 ms and 30 fps this mixes up to 1033 ms.
            const std::vector<float> samples = session->sound->next(until, session->cancel);
            if (!samples.empty() && !writer.appendAudio(samples.data(), static_cast<qint64>(samples.size() / 2)))
                *outcome = VideoWriter::Outcome::failed;
        },
        [this, session, outcome, respond] {
            workDone(session);
            switch (*outcome) {
            case VideoWriter::Outcome::accepted:
                return respond.success();
            case VideoWriter::Outcome::timeout:
                return respond.error(QStringLiteral("timeout"), QStringLiteral("encoder ocupado"));
            case VideoWriter::Outcome::cancelled:
                return respond.error(stateCode, QStringLiteral("export cancelado"));
            case VideoWriter::Outcome::failed:
                break;
            }
            // append() only queues a picture, so an error met while encoding an earlier frame
            // shows up in the answer to a later one.
            const QString error = session->writer ? session->writer->error() : QString();
            const FailureKind kind = session->writer ? session->writer->errorKind() : FailureKind::Unexpected;
            respond.error(codeOf(kind, QStringLiteral("append")),
                          error.isEmpty() ? QStringLiteral("falha ao gravar quadro") : error);
        });
}

void VideoExportPlugin::renderNative(const ui::ChannelValue& arguments, const ui::MethodResponder& respond) {
    const ui::ChannelValue& sceneMap = arguments.value(QStringLiteral("scene"));
    const std::optional<std::int64_t> lengthMs = arguments.value(QStringLiteral("lengthMs")).asInt();
    const std::optional<QString> mediaRoot = arguments.value(QStringLiteral("mediaRoot")).asString();
    if (!sceneMap.isMap() || !lengthMs || !mediaRoot) return respond.error(argsCode, QStringLiteral("cena inválida"));
    if (!session_) return respond.error(stateCode, notStarted);
    const SessionPtr session = session_;
    // A second render queued behind the first would start again at time 0, and the writer refuses
    // times that do not increase.
    if (session->rendering) return respond.error(stateCode, QStringLiteral("render nativo já em andamento"));

    auto scene = std::make_shared<const NativeScene>(jsonOf(sceneMap), session->width, session->height);
    // A length of 0 or less gives no frames: the render then answers "ok", and finish() reports an
    // empty export if nothing else was appended.
    const qint64 frames = NativeExportRender::frameCount(*lengthMs, session->fps);
    session->rendering = true;
    auto result = std::make_shared<NativeExportRender::Result>();
    // Called on the worker thread, so it only posts the report; the channel is used on the main
    // thread, after the same check as in runFor().
    const auto progress = [this, alive = std::weak_ptr<bool>(alive_)](qint64 frame, qint64 total) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, frame, total] {
                const std::shared_ptr<bool> plugin = alive.lock();
                if (!plugin || !*plugin) return;
                // The loop reports only after drawing a frame, so `total` is at least 1 here.
                channel_.invokeMethod(QStringLiteral("progress"),
                                      ui::ChannelValue::Map{{"fraction", static_cast<double>(frame) / static_cast<double>(total)},
                                                            {"frame", frame},
                                                            {"total", total}},
                                      nullptr);
            },
            Qt::QueuedConnection);
    };
    runFor(
        session,
        [session, scene, root = *mediaRoot, frames, result, progress, wait = writerWait_] {
            *result = NativeExportRender::run(scene, root, frames, session->fps, *session->writer, session->cancel, progress,
                                              session->sound.get(), wait);
        },
        [this, session, result, respond] {
            session->rendering = false;
            workDone(session);
            // The flag is looked at before the result, because stopping the writer can make the
            // render end as a failure; the app still hears "cancelled", as a success.
            if (session->cancel.load() || result->kind == NativeExportRender::Result::Kind::cancelled)
                return respond.success(QStringLiteral("cancelled"));
            if (result->kind == NativeExportRender::Result::Kind::failed) return respond.error(result->code, result->message);
            respond.success(QStringLiteral("ok"));
        });
}

void VideoExportPlugin::finish(const ui::MethodResponder& respond) {
    if (!session_) return respond.error(stateCode, notStarted);
    // From here on the export is no longer current: a new "start" may come without ending this
    // one, "cancel" no longer reaches it, and further frames are answered as not started.
    const SessionPtr session = std::move(session_);
    session_.reset();
    auto error = std::make_shared<QString>();
    auto kind = std::make_shared<FailureKind>(FailureKind::Unexpected);
    // Done by hand instead of through detach(), which would not keep a session that has nothing
    // running yet, although its last work is queued just below.
    session->detached = true;
    retiring_.push_back(session);
    runFor(
        session,
        [session, error] {
            VideoWriter& writer = *session->writer;
            // Work queued earlier has already run on this one thread, so the writer has been given
            // all the frames by now.
            if (!writer.endVideo()) {
                *error = writer.error().isEmpty() ? QStringLiteral("exportação interrompida") : writer.error();
                return;
            }
            if (writer.framesWritten() == 0) {
                *error = QStringLiteral("nenhum quadro gravado");
                return;
            }
            if (session->sound) {
                // What the frames left of the sound, up to the end of the last one.
                const qint64 end = std::min(ExportAudioMix::framesOf(writer.videoEndMs()), session->sound->length());
                // 10,000 sample frames left go in steps of 4096, 4096 and 1808. An empty batch
                // ends the work as an error, since the loop could otherwise repeat at the same
                // position.
                while (session->sound->position() < end) {
                    const qint64 until = std::min(session->sound->position() + audioChunkFrames, end);
                    const std::vector<float> samples = session->sound->next(until, session->cancel);
                    if (samples.empty() || !writer.appendAudio(samples.data(), static_cast<qint64>(samples.size() / 2))) {
                        *error = writer.error().isEmpty() ? QStringLiteral("exportação interrompida") : writer.error();
                        return;
                    }
                }
            }
            if (!writer.finish()) *error = writer.error();
        },
        [this, session, error, kind, respond] {
            workDone(session);
            // Read before the writer goes on the next line.
            if (!error->isEmpty()) *kind = session->writer->errorKind();
            // Destroying the writer closes its handle on the temporary file before keep() moves
            // it.
            session->writer.reset();
            // keep() runs only when the ending brought no error. The last test fills in a message
            // for a keep() that failed without giving one.
            if (error->isEmpty() && !session->file->keep(error.get(), kind.get()) && error->isEmpty())
                *error = QStringLiteral("arquivo não gravado");
            // When the file was not kept, this removes the temporary file before the app hears of
            // the failure.
            session->file.reset();
            if (!error->isEmpty()) return respond.error(codeOf(*kind, QStringLiteral("finish")), *error);
            respond.success();
        });
}

}  // namespace brivon::host
