#include "AudioCaptureQueue.h"

#include "AudioCapture.h"
#include "PulseSourceWatch.h"
#include "brivon_engine.h"

#include <QDebug>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>

#include <map>

namespace brivon::host {

namespace {

constexpr int changeQuietMs = 1000;
constexpr int changeDelayMs = 500;

const QString statusOk = QStringLiteral("ok");
const QString statusUnavailable = QStringLiteral("unavailable");

}  // namespace

AudioCaptureQueue::AudioCaptureQueue(std::shared_ptr<std::atomic<int>> running, std::chrono::milliseconds restartDelay,
                                     std::chrono::milliseconds serverRetry)
    : running_(std::move(running)), restartDelay_(restartDelay) {
    // The server tells of a new default and of sources that come and go at once.
    server_ = new PulseSourceWatch([this] { checkDevices(); }, serverRetry, this);
}

AudioCaptureQueue::~AudioCaptureQueue() {
    stopAllNow();
}

void AudioCaptureQueue::checkDevices() {
    // An idle input follows nothing; the next request reads the list anew.
    if (wanted_.empty() || server_->list() == appliedOn_) return;
    configurationChanged();
}

void AudioCaptureQueue::tearDownCaptures() {
    // Taken out first: a check for stopped captures never sees the closing ones.
    std::vector<std::unique_ptr<AudioCapture>> closing;
    closing.swap(captures_);
    countRunning();
    closing.clear();
}

void AudioCaptureQueue::stopAllNow() {
    std::vector<AudioInputSource> stopped;
    stopped.swap(wanted_);
    tearDownCaptures();
    for (const AudioInputSource& source : stopped) brv_audio_source_stop(source.id.toUtf8().constData());
}

void AudioCaptureQueue::whenSettled(std::function<void()> work) {
    if (busy_) {
        waiting_.push_back(std::move(work));
        return;
    }
    // Free again however the requests end, or every later one, the owner's stop too, would wait.
    busy_ = true;
    const auto settled = qScopeGuard([this] { busy_ = false; });
    work();
    while (!waiting_.empty()) {
        std::function<void()> next = std::move(waiting_.front());
        waiting_.pop_front();
        next();
    }
}

AudioInputStatuses AudioCaptureQueue::apply(std::vector<AudioInputSource> sources) {
    AudioInputStatuses statuses;
    // The first of duplicate ids counts; the engine holds no id longer than its slot and no
    // more sources than its slots, and such a source would never be fed.
    std::vector<AudioInputSource> held;
    for (AudioInputSource& source : sources) {
        if (statuses.contains(source.id)) continue;
        if (source.id.toUtf8().size() > engineIdBytes || int(held.size()) >= engineSlots) {
            statuses[source.id] = statusUnavailable;
            continue;
        }
        statuses[source.id] = statusUnavailable;
        held.push_back(std::move(source));
    }

    tearDownCaptures();
    QSet<QString> keep;
    for (const AudioInputSource& source : held) keep.insert(source.id);
    for (const AudioInputSource& source : wanted_)
        if (!keep.contains(source.id)) brv_audio_source_stop(source.id.toUtf8().constData());
    wanted_ = held;
    appliedOn_ = server_->list(serverAnswerWait);
    const std::optional<PulseSource> defaultInput = appliedOn_.defaultSource();
    const std::optional<QString> defaultId = defaultInput ? std::optional<QString>(defaultInput->name) : std::nullopt;
    // Sources without a device and sources naming the default device share one capture.
    std::map<std::optional<QString>, std::vector<AudioInputSource>> groups;
    for (const AudioInputSource& source : held) groups[source.device ? source.device : defaultId].push_back(source);

    for (auto& [device, group] : groups) {
        auto capture = std::make_unique<AudioCapture>(device, group, server_->connection());
        try {
            capture->start(sourceOf(device));
            for (const AudioInputSource& source : group) statuses[source.id] = statusOk;
            captures_.push_back(std::move(capture));
        } catch (const AudioCaptureError& error) {
            qWarning().noquote() << QStringLiteral("[brivon] entrada de áudio (%1): %2")
                                        .arg(capture->label(), QString::fromStdString(error.what()));
        }
    }
    countRunning();
    lastApply_.start();
    QTimer::singleShot(restartDelay_, this, [this] { whenSettled([this] { restartStopped(); }); });
    return statuses;
}

PulseSource AudioCaptureQueue::sourceOf(const std::optional<QString>& device) const {
    if (!appliedOn_.reachable) throw AudioCaptureError("sem servidor de som");
    if (!device) throw AudioCaptureError("sem entrada");
    if (const std::optional<PulseSource> source = appliedOn_.find(*device)) return *source;
    throw AudioCaptureError("aparelho não encontrado: " + device->toStdString());
}

void AudioCaptureQueue::restartStopped() {
    for (const auto& capture : captures_) {
        if (capture->isRunning()) continue;
        try {
            capture->restart();
            qInfo().noquote() << QStringLiteral("[brivon] entrada de áudio %1: religada depois da troca de aparelho")
                                     .arg(capture->label());
        } catch (const AudioCaptureError& error) {
            qWarning().noquote() << QStringLiteral("[brivon] entrada de áudio %1: não religou: %2")
                                        .arg(capture->label(), QString::fromStdString(error.what()));
        }
    }
    countRunning();
}

void AudioCaptureQueue::configurationChanged() {
    if (restartPending_) return;
    restartPending_ = true;
    // A change soon after an apply waits out the quiet time: the server tells each change once.
    const qint64 quietLeft = lastApply_.isValid() ? changeQuietMs - lastApply_.elapsed() : 0;
    QTimer::singleShot(int(std::max<qint64>(changeDelayMs, quietLeft)), this, [this] {
        whenSettled([this] {
            restartPending_ = false;
            if (wanted_.empty() || server_->list() == appliedOn_) return;
            qInfo().noquote() << "[brivon] entrada de áudio: configuração mudou, reiniciando";
            apply(wanted_);
        });
    });
}

void AudioCaptureQueue::countRunning() {
    int running = 0;
    for (const auto& capture : captures_) running += capture->isRunning() ? 1 : 0;
    running_->store(running);
}

}  // namespace brivon::host
