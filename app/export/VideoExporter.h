#pragma once

#include "ExportFrameGrid.h"
#include "ExportProgress.h"
#include "ExportSettings.h"
#include "model/Scene.h"
#include "state/UserError.h"
#include "uiengine/Messenger.h"
#include "uiengine/MethodChannel.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace brivon {

class AppLocalizations;
class MediaStore;

// Turns one export request into a video file through the host's writer on "app.brivon/export":
// natively (the host draws every frame from the scene), fast (the timeline plays and the export
// surface is captured as it goes, a frame that lacks a picture left out, the last capture lasting
// to the range's end) or precisely (stepped, settled and captured frame by frame). Its course
// comes as `progress` records; the last one is done, and `finished` follows it. Every failure
// ends in a record, never in an exception. UI thread only.
class VideoExporter : public QObject {
    Q_OBJECT

public:
    // What the exporter needs of the editor and of the export surface.
    struct Editor {
        std::function<void(Duration)> seek;
        // Finishes once the export surface shows the picture for that time; fails when that
        // picture cannot come (a UserError tells the user why), which ends the export as failed.
        std::function<QFuture<void>(Duration)> settle;
        std::function<void()> play;
        std::function<void()> pause;
        // Finishes at the end of the export surface's next drawn frame.
        std::function<QFuture<void>()> nextFrame;
        // The export surface as RGBA pixels of that size; none when it cannot be read.
        std::function<std::optional<QImage>(const QSize&)> capture;
        // Whether the export surface's last drawn frame showed every picture of its time (left
        // out none still loading); taken as true when not given.
        std::function<bool()> showsEveryPicture;
        // Finishes once the pictures the export surface shows between the two times have loaded;
        // a fast export waits for it before it plays. Not needed.
        std::function<QFuture<void>(Duration from, Duration to)> loadPictures;
        // A steady clock that paces a real time export's captures; the system's when not given.
        std::function<Duration()> clock;
    };

    VideoExporter(ui::Messenger messenger, Editor editor, std::shared_ptr<const AppLocalizations> l10n,
                  QObject* parent = nullptr);
    ~VideoExporter() override;

    // Starts the export of the scene (one output, library paints resolved) into `outputPath`;
    // media paths resolve against `mediaRoot`. Once per exporter.
    void run(const QString& mediaRoot, const QString& outputPath, const ScenePtr& scene, const ExportSettings& settings);
    // The export stops at its next step; a native render is stopped at once.
    void cancel();
    bool isCancelled() const { return cancelled_; }

    // The sound of the export as the host mixes it: audio-track clips, then the sound of layers'
    // plain video clips at speed 1, each cut at the export's end; paths that do not resolve are
    // left out.
    static ui::ChannelValue::List audioClips(const Scene& scene, Duration start, Duration end, const MediaStore& store);
    // Every clip and keyframe moved earlier by `by`; audio tracks and markers stay.
    static ScenePtr shift(const ScenePtr& scene, Duration by);

signals:
    void progress(const ExportProgress& record);
    void finished();

private:
    using Reply = std::function<void(const ui::ChannelValue& value)>;

    void call(const QString& method, const ui::ChannelValue& arguments, Reply onValue);
    void emitProgress(double fraction, const QString& label, bool done = false, bool cancelled = false,
                      std::optional<QString> error = std::nullopt);
    // Ends the export with the user's sentence for the kind and subject; the detail goes to the log.
    void fail(FailureKind kind, const QString& detail, const QString& subject = {});
    // Settles the surface at `at`, then `next`; a settle that failed ends the export.
    void settleThen(Duration at, std::function<void()> next);
    void afterMode();
    void runNative();
    void runPrecise();
    void preciseFrame(qint64 index, qint64 count);
    void runFast();
    void startFast();
    void fastFrame();
    // Ends a real time export; the video is made to last the whole range.
    void endFast();
    Duration now() const;
    // Captures the surface and sends it as the frame at `timeMs`, then `next`.
    void appendCapture(qint64 timeMs, std::function<void()> next);
    void appendFrame(qint64 timeMs, const QByteArray& rgba, std::function<void()> next);

    ui::MethodChannel channel_;
    Editor editor_;
    std::shared_ptr<const AppLocalizations> l10n_;
    QString mediaRoot_;
    ScenePtr scene_;
    ExportSettings settings_;
    QSize size_;
    QElapsedTimer stopwatch_;
    Duration playStart_{0};
    std::optional<RealTimeFrames> fastFrames_;
    // The last capture of a real time export, written once more where the captures stopped short.
    QByteArray lastCapture_;
    bool started_ = false;
    bool cancelled_ = false;
    bool ended_ = false;
    bool rendering_ = false;
};

}  // namespace brivon
