/*
 * Matches the camera's state to the peers that want it. Messages edit a set of peer ids, and both
 * they and the server's change signal lead to one reconciling step that drops departed peers,
 * closes an unwanted camera and starts or stops the stream. Frames then pass a throttle, are
 * encoded on a worker and go to whoever is a target by then. Stills interrupt the stream and let
 * the same reconciling step resume it.
 */
#include "CameraService.h"

#include "CameraJpegDecode.h"
#include "QtCameraBackend.h"
#include "net/NetMsg.h"
#include "net/StationServer.h"
#include "state/WhenFinished.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QWebSocket>

namespace brivon {

namespace {

// Counts from the first call, so only differences between two readings mean anything.
qint64 steadyMillis() {
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.elapsed();
}

}  // namespace

const state::Provider<std::shared_ptr<CameraService>> stationCameraProvider{
    "stationCamera", [](state::Ref& ref) {
        auto service = std::make_shared<CameraService>(ref.read(stationServerProvider), std::make_unique<QtCameraBackend>());
        // The dispose hook holds the service weakly so that it does not prolong its life; a
        // service already gone was disposed by its destructor.
        const std::weak_ptr<CameraService> weak = service;
        ref.onDispose([weak] {
            if (auto owned = weak.lock()) owned->dispose();
        });
        return service;
    }};

CameraService::CameraService(std::shared_ptr<StationServer> server, std::unique_ptr<CameraBackend> backend, Clock clock,
                             QObject* parent)
    : QObject(parent), server_(std::move(server)), backend_(std::move(backend)), clock_(clock ? std::move(clock) : steadyMillis) {
    connect(server_.get(), &StationServer::changed, this, [this] { onPeersChanged(); });
}

CameraService::~CameraService() {
    dispose();
}

void CameraService::dispose() {
    // Makes an explicit dispose followed by the destructor close the camera only once.
    if (disposed_) return;
    disposed_ = true;
    QObject::disconnect(server_.get(), nullptr, this, nullptr);
    backend_->close();
}

std::vector<PeerPtr> CameraService::targets() const {
    std::vector<PeerPtr> found;
    for (const PeerPtr& peer : server_->peers())
        if (wanting_.contains(peer->id)) found.push_back(peer);
    return found;
}

void CameraService::handle(const PeerPtr& peer, const Json& message) {
    if (disposed_) return;
    const QString type = NetMsg::typeOf(message);
    if (type == QLatin1String("cameraOn")) {
        wanting_.insert(peer->id);
        // start() returns at once while the camera is open, so a peer joining later goes straight
        // to the reconciling step.
        if (isRunning()) onPeersChanged();
        else start();
    } else if (type == QLatin1String("cameraOff")) {
        wanting_.remove(peer->id);
        onPeersChanged();
    } else if (type == QLatin1String("cameraSwitch")) {
        switchCamera();
    } else if (type == QLatin1String("snapshot")) {
        if (isRunning()) snapshot(peer);
    }
}

void CameraService::start() {
    if (disposed_ || isRunning()) return;
    cameras_ = backend_->cameras();
    if (cameras_.empty()) {
        qInfo().noquote() << QStringLiteral("[camera] nenhuma câmera disponível");
        emit changed();
        return;
    }
    // A back camera is preferred, else the first listed. The list is read anew at each start, so
    // `index_` is chosen again with it.
    const auto back = std::find_if(cameras_.begin(), cameras_.end(), [](const CameraDevice& c) { return c.back; });
    index_ = back == cameras_.end() ? 0 : std::size_t(back - cameras_.begin());
    open();
    emit changed();
}

void CameraService::open() {
    backend_->close();
    // On failure the wishes in `wanting_` stay, and the next "cameraOn" tries to open again.
    if (!backend_->open(cameras_[index_])) return;
    backend_->setFlashOff();
    qInfo().noquote() << QStringLiteral("[camera] usando %1").arg(cameras_[index_].name);
    // Opening closed the old camera and its stream, so the stream must be started again here; if
    // nobody wants frames, this closes the camera instead.
    onPeersChanged();
}

void CameraService::switchCamera() {
    if (disposed_ || cameras_.size() < 2) return;
    // Wraps around: with three cameras, index 2 goes to 3 % 3 = 0.
    index_ = (index_ + 1) % cameras_.size();
    open();
    emit changed();
}

void CameraService::stop() {
    const bool wasOpen = backend_->isOpen();
    if (backend_->isStreaming()) backend_->stopStream();
    backend_->close();
    if (wasOpen) qInfo().noquote() << QStringLiteral("[camera] fechada");
    if (!disposed_) emit changed();
}

void CameraService::onPeersChanged() {
    if (disposed_) return;
    QSet<int> paired;
    for (const PeerPtr& peer : server_->peers()) paired.insert(peer->id);
    // A peer that left without "cameraOff" is forgotten here, otherwise its id would keep the
    // camera open.
    wanting_.intersect(paired);
    if (wanting_.isEmpty()) {
        if (backend_->isOpen()) stop();
        return;
    }
    if (!backend_->isOpen()) return;
    const bool anyTarget = !targets().empty();
    if (anyTarget && !backend_->isStreaming()) {
        // The guarded pointer turns a frame arriving after the service is destroyed into a no-op.
        const QPointer<CameraService> self = this;
        backend_->startStream([self](const CameraBackend::TakeFrame& take) {
            if (self) self->onFrame(take);
        });
    } else if (!anyTarget && backend_->isStreaming()) {
        backend_->stopStream();
    }
}

void CameraService::onFrame(const CameraBackend::TakeFrame& take) {
    // Frames are dropped, never queued or copied, while one is encoded or within the interval.
    const qint64 now = clock_();
    // After a frame at 0 ms, one at 50 is dropped and one at 120 passes. The empty optional lets
    // the first frame through whatever the clock reads.
    if (disposed_ || busy_ || (lastFrameAt_ && now - *lastFrameAt_ < frameInterval.count()) || targets().empty()) return;
    busy_ = true;
    // The interval runs from the start of an encoding, so after one lasting 200 ms the next frame
    // is taken without further delay.
    lastFrameAt_ = now;
    state::whenFinished(encodeCameraPreview(take()), this, [this](const QFuture<std::optional<CameraJpeg>>& done) {
        // Cleared before anything that can return or throw; left set, it would block all later
        // previews.
        busy_ = false;
        try {
            const std::optional<CameraJpeg> preview = done.result();
            if (!preview || disposed_) return;
            // Targets are looked up again because peers may have come or gone during the encoding.
            for (const PeerPtr& peer : targets()) server_->sendFrame(peer, preview->jpeg, QStringLiteral("live"), preview->w, preview->h);
        } catch (const std::exception& error) {
            qWarning().noquote() << QStringLiteral("[camera] %1").arg(QString::fromUtf8(error.what()));
        }
    });
}

void CameraService::snapshot(const PeerPtr& peer) {
    const bool wasStreaming = backend_->isStreaming();
    if (wasStreaming) backend_->stopStream();
    state::whenFinished(backend_->takePicture(), this, [this, peer, wasStreaming](const QFuture<QByteArray>& taken) {
        try {
            // Rethrows the failure of a capture, which is then only logged; the peer gets no
            // picture.
            const QByteArray jpeg = taken.result();
            // Only a picture that decodes as a JPEG of a sane size is sent.
            const QSize size = decodeCameraJpeg(jpeg, maxSnapshotPixels).size();
            // Undecodable and oversized pictures both come back as a null image, whose size is
            // empty. The decoded image serves only this check and the dimensions; the original
            // bytes are sent.
            if (size.isEmpty()) throw std::runtime_error("[camera] a foto não é um JPEG legível");
            server_->sendFrame(peer, jpeg, QStringLiteral("snapshot"), size.width(), size.height());
        } catch (const std::exception& error) {
            qWarning().noquote() << QStringLiteral("[camera] snapshot: %1").arg(QString::fromUtf8(error.what()));
        }
        // Goes through the reconciling step instead of restarting the stream directly, since the
        // last interested peer may have left meanwhile.
        if (wasStreaming && !disposed_) onPeersChanged();
    });
}

}  // namespace brivon
