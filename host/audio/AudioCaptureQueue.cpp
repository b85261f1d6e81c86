#include "AudioCaptureQueue.h"

#include "AudioCapture.h"
#include "PulseDefaultSource.h"
#include "brivon_engine.h"

#include <QAudioDevice>
#include <QDebug>
#include <QMediaDevices>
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
                                     std::chrono::milliseconds watchInterval, std::chrono::milliseconds serverRetry)
    : running_(std::move(running)), restartDelay_(restartDelay), watchInterval_(watchInterval) {
    // The server tells of a new default and of sources that come and go at once, which Qt 6.4
    // never signals.
    serverDefault_ = new PulseDefaultSource([this] { checkDevices(); }, serverRetry, this);
}

AudioCaptureQueue::~AudioCaptureQueue() {
    stopAllNow();
}

void AudioCaptureQueue::watchDevices() {
    if (devices_) return;
    devices_ = new QMediaDevices(this);
    connect(devices_, &QMediaDevices::audioInputsChanged, this, &AudioCaptureQueue::checkDevices);
    watch_ = new QTimer(this);
    watch_->setInterval(watchInterval_);
    connect(watch_, &QTimer::timeout, this, &AudioCaptureQueue::checkDevices);
    watch_->start();
}

AudioCaptureQueue::DeviceList AudioCaptureQueue::DeviceList::current(const std::optional<QString>& serverDefault) {
    DeviceList list;
    for (const QAudioDevice& input : QMediaDevices::audioInputs()) list.inputs << QString::fromUtf8(input.id());
    list.defaultInput = QString::fromUtf8(AudioCaptureQueue::defaultInput(serverDefault).id());
    list.serverDefault = serverDefault;
    return list;
}

QAudioDevice AudioCaptureQueue::defaultInput(const std::optional<QString>& serverDefault) {
    // Qt 6.4 marks no input as default and offers the first one; its identifiers are the server's
    // source names.
    if (serverDefault) {
        const QByteArray id = serverDefault->toUtf8();
        for (const QAudioDevice& input : QMediaDevices::audioInputs())
            if (input.id() == id) return input;
    }
    return QMediaDevices::defaultAudioInput();
}

void AudioCaptureQueue::checkDevices() {
    // An idle input follows nothing; the next request reads the list anew.
    if (wanted_.empty() || DeviceList::current(serverDefault_->name()) == appliedOn_) return;
    configurationChanged();
}

void AudioCaptureQueue::tearDownCaptures() {
    // Closing a capture lets Qt's sound back end handle this thread's events, among them a check
    // for stopped captures that fell due: taken out first, the closing ones are not reopened.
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
    // Qt's choice when the server has not answered within the wait.
    const std::optional<QString> serverDefault = serverDefault_->name(serverAnswerWait);
    const QAudioDevice defaultInput = AudioCaptureQueue::defaultInput(serverDefault);
    appliedOn_ = DeviceList::current(serverDefault);

    const std::optional<QString> defaultId =
        defaultInput.isNull() ? std::nullopt : std::optional<QString>(QString::fromUtf8(defaultInput.id()));
    // Sources without a device and sources naming the default device share one capture.
    std::map<std::optional<QString>, std::vector<AudioInputSource>> groups;
    for (const AudioInputSource& source : held) groups[source.device ? source.device : defaultId].push_back(source);

    for (auto& [device, group] : groups) {
        auto capture = std::make_unique<AudioCapture>(device, group, this);
        try {
            capture->start(defaultInput);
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
    if ((lastApply_.isValid() && lastApply_.elapsed() < changeQuietMs) || restartPending_) return;
    restartPending_ = true;
    QTimer::singleShot(changeDelayMs, this, [this] {
        whenSettled([this] {
            restartPending_ = false;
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
