/*
 * Records usage events in a UsageRecorder and uploads them in batches. The timer and a move to the
 * background lead to flush, which adds up foreground time, saves the queue, asks for a token,
 * caches the device description and then sends batch after batch until the queue is empty or one
 * fails. Events are dropped and flushes do nothing before start. flushing_ stays set across the
 * whole asynchronous chain, and its continuations are bound to context_.
 */
#include "Analytics.h"

#include "EventProperties.h"
#include "RandomHexId.h"
#include "media/FileOps.h"
#include "platform/AppLifecycle.h"
#include "platform/HttpExchange.h"
#include "settings/ServiceAddresses.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace brivon {

const state::Provider<std::shared_ptr<Analytics>> analyticsProvider{"analytics", [](state::Ref& ref) {
    return std::make_shared<Analytics>(ref.read(clockProvider), ref.read(serviceAddressesProvider).apiBaseUrl,
                                       ref.read(appLifecycleProvider));
}};

Analytics::Analytics() : Analytics(Clock(&QDateTime::currentDateTimeUtc), QUrl(), nullptr) {}

Analytics::Analytics(Clock clock, QUrl apiBase, std::shared_ptr<AppLifecycle> lifecycle)
    : clock_(std::move(clock)), apiBase_(std::move(apiBase)), lifecycle_(std::move(lifecycle)) {
    timer_.setInterval(UsageRecorder::flushIntervalMs);
    // context_ is the last member declared, so it is destroyed first and cuts this connection
    // while the members that flush uses still exist.
    QObject::connect(&timer_, &QTimer::timeout, &context_, [this] { flush(); });
}

Analytics::~Analytics() = default;

QFuture<void> Analytics::start(const std::optional<QString>& folder) {
    // A second run would read the queue again and connect the life cycle twice, so that each
    // change would be handled twice.
    if (started_) return QtFuture::makeReadyFuture();
    started_ = true;
    if (folder) {
        queueFile_ = QDir(*folder).filePath(queueFileName);
        load();
    }
    // setEnabled(false) may come before start. No session opens then, but the foreground clock
    // below is set either way.
    if (enabled_) recorder_.openSession(now());
    recorder_.setActiveSince(now());
    if (lifecycle_)
        QObject::connect(lifecycle_.get(), &AppLifecycle::changed, &context_,
                         [this](LifecycleState state) { onLifecycle(state); });
    timer_.start();
    return QtFuture::makeReadyFuture();
}

void Analytics::onLifecycle(LifecycleState state) {
    switch (state) {
    case LifecycleState::resumed:
        resumed();
        break;
    case LifecycleState::paused:
        paused();
        break;
    case LifecycleState::detached:
        paused();
        // A flush already under way would not save before the process ends.
        save();
        break;
    }
}

void Analytics::load() {
    QFile file(*queueFile_);
    // A missing file, as on a first run, leaves the recorder as it was, and so does content that
    // does not parse to a JSON object.
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (document.isObject()) recorder_.load(document.object());
}

void Analytics::save() const {
    // Without a folder the queue lives in memory only.
    if (!queueFile_) return;
    // Written beside the file and renamed over it, so that a crash mid-write keeps the old queue.
    try {
        fileops::makeFolder(QFileInfo(*queueFile_).absolutePath());
        fileops::writeAtomically(*queueFile_, QJsonDocument(recorder_.toJson()).toJson(QJsonDocument::Compact));
    } catch (const FileError& e) {
        // A failed write is only logged: the queue stays in memory and the next save writes it
        // whole.
        qDebug().noquote() << "[analytics] fila não gravada:" << e.what();
    }
}

QFuture<void> Analytics::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (onEnabledChanged_) onEnabledChanged_(enabled);
    recorder_.follow(enabled, started_, now());
    if (!enabled) save();
    return QtFuture::makeReadyFuture();
}

void Analytics::track(const QString& name, const QVariantMap& properties) {
    if (!started_ || !enabled_) return;
    // The hook runs before the session check, so it hears the event even when no session is
    // current and nothing gets queued.
    if (onEvent_) onEvent_(name, properties);
    const std::optional<QString> session = recorder_.currentSessionId();
    if (!session) return;
    QJsonObject record{{QStringLiteral("id"), randomHexId()},
                       {QStringLiteral("sessionId"), *session},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("at"), usageTimeText(now())}};
    if (!properties.isEmpty()) record.insert(QStringLiteral("props"), eventProperties(properties));
    // The flag is false while a flush runs, when a batch taken from the queue may still await its
    // settle.
    recorder_.append(std::move(record), !flushing_);
}

void Analytics::display(const QString& label) {
    if (displays_.contains(label)) return;
    displays_.append(label);
    recorder_.markCurrentChanged();
}

void Analytics::setArea(const QString& area) {
    if (area == recorder_.place()) return;
    // The hook runs before the recorder moves, so area() still gives the old area inside it.
    // Neither step depends on started_ or enabled_.
    if (onScreen_) onScreen_(area);
    recorder_.enterPlace(area, now());
}

void Analytics::resumed() {
    if (started_) recorder_.resume(now(), enabled_);
}

void Analytics::paused() {
    if (started_ && recorder_.pause(now())) flush();
}

QFuture<void> Analytics::flush() {
    if (!started_ || flushing_) return QtFuture::makeReadyFuture();
    flushing_ = true;
    // Time is added up and saved before the enabled check, so both happen even when nothing may be
    // uploaded.
    recorder_.accumulate(now());
    save();
    if (!enabled_) {
        flushing_ = false;
        return QtFuture::makeReadyFuture();
    }
    QFuture<std::optional<QString>> token;
    try {
        // Having no token source counts as signed out.
        token = tokenSource_ ? tokenSource_() : QtFuture::makeReadyFuture(std::optional<QString>());
    } catch (...) {
        // The source can throw before any continuation exists to clear the flag; left set, it
        // would make each later flush return at once.
        flushing_ = false;
        throw;
    }
    const QFuture<void> sent = state::then(token, &context_, [this](QFuture<std::optional<QString>> done) {
        const std::optional<QString> bearer = done.result();
        // Signed out: the queue waits for a later flush.
        if (!bearer) return QtFuture::makeReadyFuture();
        return state::then(cacheDevice(), &context_, [this, bearer](QFuture<void>) { return sendBatches(*bearer); });
    });
    return state::then(sent, &context_, [this](QFuture<void> done) {
        // Cleared before waitForFinished, which rethrows a failure of the chain to the caller; in
        // the other order one failed upload would block later flushes.
        flushing_ = false;
        save();
        done.waitForFinished();
    });
}

QFuture<void> Analytics::cacheDevice() {
    // A description once obtained is kept for the life of the service.
    if (device_ || !deviceSource_) return QtFuture::makeReadyFuture();
    return state::then(deviceSource_(), &context_, [this](QFuture<QVariantMap> done) {
        try {
            const QVariantMap device = done.result();
            // Nothing: asked for again at the next flush.
            if (!device.isEmpty()) device_ = QJsonObject::fromVariantMap(device);
        } catch (const std::exception& error) {
            // The failure stops here, so the batches still go out, only without these details.
            qDebug().noquote() << "[analytics] descrição do dispositivo indisponível:" << error.what();
        }
    });
}

QFuture<void> Analytics::sendBatches(const QString& token) {
    const UsageRecorder::Batch batch = recorder_.nextBatch();
    if (batch.isEmpty()) return QtFuture::makeReadyFuture();
    // The batch is captured by value because settle needs the very batch that was sent, while
    // track may append events during the upload. An undelivered batch is not settled and ends the
    // chain, leaving the rest for a later flush.
    return state::then(send(token, batch), &context_, [this, token, batch](QFuture<bool> delivered) {
        if (!delivered.result()) return QtFuture::makeReadyFuture();
        recorder_.settle(batch);
        if (recorder_.queued() == 0) return QtFuture::makeReadyFuture();
        // With 1200 events queued and batches of 500, the chain sends 500, 500 and 200, all with
        // the same token.
        return sendBatches(token);
    });
}

QJsonObject Analytics::deviceWithDisplays() const {
    // Labels go into a copy at each send, so a display noted after device_ was cached still
    // reaches the next batch.
    QJsonObject device = device_.value_or(QJsonObject());
    if (!displays_.isEmpty()) device.insert(QStringLiteral("displays"), QJsonArray::fromStringList(displays_));
    return device;
}

QFuture<bool> Analytics::send(const QString& token, const UsageRecorder::Batch& batch) {
    // The default constructor leaves the address empty, so its uploads end here as undelivered and
    // nothing is settled.
    if (!apiBase_.isValid() || apiBase_.isEmpty()) return QtFuture::makeReadyFuture(false);
    const QJsonObject body{{QStringLiteral("sessions"), recorder_.sessionsOf(batch, deviceWithDisplays())},
                           {QStringLiteral("events"), batch.events}};
    HttpRequest request{.method = "POST",
                        .url = QUrl(apiBase_.toString(QUrl::StripTrailingSlash) + QStringLiteral("/api/v1/stats")),
                        .headers = {{"content-type", "application/json"}, {"authorization", "Bearer " + token.toUtf8()}},
                        .body = QJsonDocument(body).toJson(QJsonDocument::Compact)};
    const QFuture<HttpAnswer> answer = sendHttp(
        context_, std::move(request), HttpOptions{.timeout = std::chrono::milliseconds(UsageRecorder::uploadTimeoutMs)});
    return uploadSettled(answer, &context_, "[analytics]");
}

}  // namespace brivon
