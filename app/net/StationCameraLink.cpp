/*
 * Links this device as a master to one station at a time and takes live frames and stills from it.
 * connectCamera() ends the old link, makes a client, waits for the welcome and leaves the outcome
 * to finishConnect(); endLink() is the one way down for disconnecting, failing and disposing. Each
 * connect or disconnect raises attempt_, and the asynchronous steps compare their own number with
 * it to see whether they were overtaken. Pictures arrive in onFrame(), which either replaces the
 * shown frame or settles the still that snapshot() awaits.
 */
#include "StationCameraLink.h"

#include "KnownStations.h"
#include "NetMsg.h"
#include "StationClient.h"
#include "StationProtocol.h"
#include "WelcomeWait.h"
#include "analytics/Analytics.h"
#include "camera/CameraJpegDecode.h"
#include "l10n/L10n.h"
#include "media/FileOps.h"
#include "media/MediaStoreNotifier.h"
#include "settings/SettingsNotifier.h"
#include "state/Chain.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

namespace brivon {

const state::Provider<std::shared_ptr<CameraLink>> cameraLinkProvider{
    "cameraLink", [](state::Ref& ref) -> std::shared_ptr<CameraLink> {
        state::Container& container = ref.container();
        const auto analytics = ref.read(analyticsProvider);
        auto link = std::make_shared<StationCameraLink>(StationCameraLink::Services{
            .known = ref.read(knownStationsProvider),
            .deviceName = [&container] { return container.notifier(settingsProvider).deviceName(); },
            .makeClient =
                [analytics, &container] {
                    return StationClient::make(
                        {.analytics = analytics, .l10n = [&container] { return container.read(l10nProvider); }});
                },
            .mediaStore = [&container] { return container.read(mediaStoreProvider); }});
        // Held weakly so that the dispose callback does not keep the link alive.
        const std::weak_ptr<StationCameraLink> weak = link;
        ref.onDispose([weak] {
            if (auto owned = weak.lock()) owned->dispose();
        });
        return link;
    }};

namespace {

// Wraps an outcome in a finished future, for steps that have nothing to wait for. None means
// success for a connection, but no picture for a snapshot.
QFuture<std::optional<QString>> linkOutcome(std::optional<QString> outcome) {
    return QtFuture::makeReadyFuture(std::move(outcome));
}

// Writes the still as it came, once it decodes as a JPEG within the pixel limit; its media path,
// or none for a picture that does not decode.
std::optional<QString> storeStill(const QByteArray& jpeg, const QString& relative, const QString& absolute) {
    // Decoding is only a test here: the bytes written are the received ones, not a new encoding.
    if (decodeCameraJpeg(jpeg, StationCameraLink::maxPicturePixels).isNull()) {
        qWarning().noquote() << "[camera] foto recebida não é um JPEG legível; descartada";
        return std::nullopt;
    }
    fileops::makeFolder(QFileInfo(absolute).absolutePath());
    fileops::writeAtomically(absolute, jpeg);
    return relative;
}

}  // namespace

StationCameraLink::StationCameraLink(Services services, QObject* parent)
    : CameraLink(parent), services_(std::move(services)) {}

StationCameraLink::~StationCameraLink() {
    dispose();
}

void StationCameraLink::dispose() {
    // Both the provider's callback and the destructor come here, so the second call must do
    // nothing.
    if (disposed_) return;
    disposed_ = true;
    // Makes a connection still under way end as cancelled. With disposed_ already set, endLink()
    // emits no change either.
    ++attempt_;
    endLink();
}

void StationCameraLink::notify() {
    if (!disposed_) emit changed();
}

bool StationCameraLink::connected() const {
    return client_ && client_->status() == ClientStatus::connected;
}

QString StationCameraLink::stationName() const {
    return station_ ? station_->name : QString();
}

QFuture<std::optional<QString>> StationCameraLink::connectCamera(const FoundStation& station, const QString& code) {
    if (disposed_) return linkOutcome(station::errors::cancelled);
    // If a second call comes while the first waits, the first holds 1 and finds attempt_ at 2, so
    // it returns cancelled and leaves the newer client alone.
    const quint64 attempt = ++attempt_;
    return state::then(endLink(), this, [this, attempt, station, code](QFuture<void>) {
        if (disposed_ || attempt != attempt_) return linkOutcome(station::errors::cancelled);
        client_ = services_.makeClient();
        station_ = station;
        QObject::connect(client_.get(), &StationClient::changed, this, [this] { notify(); });
        // The client is shared and may outlive this link, so its frame callback must not rely on
        // `this`.
        const QPointer<StationCameraLink> self(this);
        client_->setOnFrame([self](const QByteArray& bytes, const Json& header) {
            if (self) self->onFrame(bytes, header);
        });
        // The later steps keep this client itself, since client_ may be emptied or replaced while
        // they wait.
        const std::shared_ptr<StationClient> client = client_;
        QFuture<void> sent = client->connect(code, station.host, services_.deviceName(), station.port, PeerRole::master);
        return state::then(sent, this, [this, attempt, client, code](QFuture<void>) {
            // Turns the callback of awaitWelcome() into a future that the chain can wait for. A
            // QPromise cannot be copied, so the lambda shares it.
            auto welcomed = std::make_shared<QPromise<void>>();
            welcomed->start();
            awaitWelcome(this, client, services_.timings, [this, attempt] { return disposed_ || attempt != attempt_; },
                         [welcomed] { welcomed->finish(); });
            return state::then(welcomed->future(), this,
                               [this, attempt, code](QFuture<void>) { return finishConnect(attempt, code); });
        });
    });
}

// Judges the attempt by the client's status after the wait: an error text when it is not
// connected, none when it is.
QFuture<std::optional<QString>> StationCameraLink::finishConnect(quint64 attempt, const QString& code) {
    if (disposed_ || attempt != attempt_) return linkOutcome(station::errors::cancelled);
    if (!connected()) {
        // Read before endLink(), which lets go of the client that holds the error. Without an
        // error of its own, the client counts as timed out.
        const QString error = client_ ? client_->lastError().value_or(station::errors::timeout) : station::errors::timeout;
        qInfo().noquote() << "[camera] ligação recusada:" << error;
        return state::then(endLink(), this, [error](QFuture<void>) { return std::optional<QString>(error); });
    }
    // A copy, because station_ may be reset while the station is being remembered.
    const FoundStation station = *station_;
    QFuture<void> remembered = services_.known ? services_.known->remember(station, code) : QtFuture::makeReadyFuture();
    return state::then(remembered, this, [this, attempt, station](QFuture<void> done) -> std::optional<QString> {
        try {
            // The future has finished by now; this call rethrows its exception, if it holds one.
            // Failing to remember the station is logged and does not undo the link.
            done.waitForFinished();
        } catch (const std::exception& error) {
            qWarning().noquote() << "[camera] estação não foi lembrada:" << error.what();
        }
        if (disposed_ || attempt != attempt_) return station::errors::cancelled;
        // Asked again because the connection may have dropped while the station was being
        // remembered.
        if (station.camera && connected()) client_->send(QStringLiteral("cameraOn"));
        qInfo().noquote() << "[camera] ligada a" << station.name;
        notify();
        return std::nullopt;
    });
}

QFuture<void> StationCameraLink::disconnectCamera() {
    // Without this, a connection still waiting would carry on after the disconnect.
    ++attempt_;
    return endLink();
}

QFuture<void> StationCameraLink::endLink() {
    // Taken out first, so a call that comes during the teardown finds no client and cannot
    // disconnect it twice.
    const std::shared_ptr<StationClient> client = std::exchange(client_, nullptr);
    if (client) {
        // Sent while the client is still connected and station_ still set; both are gone further
        // down.
        if (client->status() == ClientStatus::connected && station_ && station_->camera)
            client->send(QStringLiteral("cameraOff"));
        // From here on the client's own changes and frames no longer reach this link; the change
        // is announced once the disconnect is done.
        QObject::disconnect(client.get(), nullptr, this, nullptr);
        client->setOnFrame({});
    }
    station_.reset();
    frame_ = QImage();
    // A link that is gone cannot bring the picture any more.
    settleStill(std::exchange(pendingStill_, nullptr), std::nullopt);
    if (!client) {
        notify();
        return QtFuture::makeReadyFuture();
    }
    // The captured pointer keeps the client alive until its disconnect has finished and it is
    // disposed.
    return state::then(client->disconnect(), this, [this, client](QFuture<void>) {
        client->dispose();
        notify();
    });
}

void StationCameraLink::switchCamera() {
    if (client_) client_->send(QStringLiteral("cameraSwitch"));
}

// A header of kind "snapshot" marks the awaited still, which is passed on undecoded; other
// pictures are taken as live frames.
void StationCameraLink::onFrame(const QByteArray& bytes, const Json& header) {
    if (NetMsg::text(header, "kind") == QLatin1String("snapshot")) {
        settleStill(pendingStill_, bytes);
        return;
    }
    QImage decoded = decodeCameraJpeg(bytes, maxPicturePixels);
    // An unreadable frame leaves the last picture and the count as they were.
    if (decoded.isNull()) return;
    frame_ = std::move(decoded);
    // endLink() clears the picture but not this count, so it goes on across links.
    ++frameCount_;
    notify();
}

// The first outcome wins, be it the picture, the time limit, a newer request or the end of the
// link. Later ones find the future finished and do nothing.
void StationCameraLink::settleStill(const Still& still, std::optional<QByteArray> bytes) {
    if (!still || still->future().isFinished()) return;
    still->addResult(std::move(bytes));
    still->finish();
}

// Gives the still's media path, or none when there is no link, no picture in time or no readable
// JPEG. A path that the media store does not resolve ends in a FileError.
QFuture<std::optional<QString>> StationCameraLink::snapshot(const QString& folder) {
    if (!connected()) return linkOutcome(std::nullopt);
    // One picture is awaited at a time: a new request replaces the one before.
    settleStill(pendingStill_, std::nullopt);
    auto still = std::make_shared<QPromise<std::optional<QByteArray>>>();
    still->start();
    // Set before the request is sent, so the answer finds its promise.
    pendingStill_ = still;
    client_->send(QStringLiteral("snapshot"));
    // The timer holds its own still, so one left over from an earlier request cannot end a newer
    // one.
    QTimer::singleShot(services_.snapshotWait, this, [this, still] {
        if (still->future().isFinished()) return;
        qInfo().noquote() << "[camera] a foto não chegou a tempo";
        settleStill(still, std::nullopt);
    });
    return state::then(still->future(), this, [this, folder, still](QFuture<std::optional<QByteArray>> got) {
        // A newer request may have put its own still here, which must stay.
        if (pendingStill_ == still) pendingStill_.reset();
        const std::optional<QByteArray> jpeg = got.result();
        if (!jpeg) return linkOutcome(std::nullopt);
        // For the folder "stills" at 1700000000000 ms this gives
        // "stills/1700000000000-camera.jpg".
        const QString relative =
            folder + u'/' + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral("-camera.jpg");
        const std::optional<QString> absolute = requireMediaStore(services_.mediaStore())->resolve(relative);
        if (!absolute) throw FileError(QStringLiteral("[camera] caminho de mídia inválido: ") + relative);
        // Decoding and writing run on a worker thread, so the lambda takes copies and uses nothing
        // of this object.
        return QtConcurrent::run([jpeg = *jpeg, relative, path = *absolute] { return storeStill(jpeg, relative, path); });
    });
}

}  // namespace brivon
