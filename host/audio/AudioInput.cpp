#include "AudioInput.h"

#include "AudioCaptureQueue.h"
#include "brivon_engine.h"

#include <QAudioDevice>
#include <QDeadlineTimer>
#include <QDebug>
#include <QMediaDevices>

namespace brivon::host {

AudioInput::AudioInput(std::shared_ptr<MicrophonePermission> permission)
    : permission_(std::move(permission)), queue_(new AudioCaptureQueue(running_)) {
    // Qt's media back end, which lists the devices, is made on first use: here, on the main
    // thread, where it lives.
    QMediaDevices::audioInputs();
    thread_->setObjectName(QStringLiteral("app.brivon.audio-input"));
    queue_->moveToThread(thread_);
    QObject::connect(thread_, &QThread::finished, queue_, &QObject::deleteLater);
    thread_->start();
}

AudioInput::~AudioInput() {
    // The microphone never stays open after its owner is gone. The stop may wait behind a request
    // that is closing captures; the thread ends once it has run.
    *ownerAlive_ = false;
    QMetaObject::invokeMethod(queue_, [queue = queue_] {
        queue->whenSettled([queue] {
            queue->stopAllNow();
            QThread::currentThread()->quit();
        });
    });
    if (thread_->wait(QDeadlineTimer(stopBound))) {
        delete thread_;
        return;
    }
    // Destroying a running QThread aborts, and the thread still holds the queue and may still
    // deliver to the context and feed the engine's sources: all of them stay, the microphone
    // closes with the program.
    qWarning().noquote() << QStringLiteral("[brivon] entrada de áudio: a captura não parou em %1 ms (o servidor de "
                                           "som não responde); fica até o programa terminar")
                                .arg(stopBound.count());
    (void)mainContext_.release();
}

std::vector<AudioInputDevice> AudioInput::devices() {
    std::vector<AudioInputDevice> list;
    for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
        const QString id = QString::fromUtf8(input.id());
        // Over PulseAudio every device claims 1..32 channels; the preferred format has the real count.
        const int channels = input.preferredFormat().channelCount();
        if (id.isEmpty() || channels < 1) continue;
        const QString name = input.description();
        list.push_back({.id = id, .name = name.isEmpty() ? id : name, .channels = channels});
    }
    return list;
}

void AudioInput::onQueue(std::function<AudioInputStatuses(AudioCaptureQueue&)> work, Completion completion) {
    QMetaObject::invokeMethod(queue_, [queue = queue_, context = mainContext_.get(), alive = ownerAlive_,
                                       work = std::move(work), completion = std::move(completion)] {
        queue->whenSettled([queue, context, alive, work, completion] {
            AudioInputStatuses statuses = work(*queue);
            // The owner waits for this thread before its context goes, or leaves the context with
            // the thread, so the context is alive here.
            QMetaObject::invokeMethod(context, [completion, alive, statuses = std::move(statuses)] {
                if (*alive && completion) completion(statuses);
            });
        });
    });
}

void AudioInput::setSources(std::vector<AudioInputSource> sources, Completion completion) {
    if (sources.empty()) {
        onQueue([](AudioCaptureQueue& queue) {
            queue.stopAllNow();
            return AudioInputStatuses{};
        }, std::move(completion));
        return;
    }
    const QPointer<QObject> alive(mainContext_.get());
    permission_->request([this, alive, sources = std::move(sources), completion = std::move(completion)](bool granted) mutable {
        if (!alive) return;
        if (!granted) {
            onQueue([ids = sources](AudioCaptureQueue& queue) {
                queue.stopAllNow();
                AudioInputStatuses statuses;
                for (const AudioInputSource& source : ids) statuses[source.id] = QStringLiteral("denied");
                return statuses;
            }, std::move(completion));
            return;
        }
        onQueue([sources = std::move(sources)](AudioCaptureQueue& queue) mutable { return queue.apply(std::move(sources)); },
                std::move(completion));
    });
}

void AudioInput::setGain(float gain) {
    brv_audio_set_gain(gain);
}

void AudioInput::stopAll() {
    onQueue([](AudioCaptureQueue& queue) {
        queue.stopAllNow();
        return AudioInputStatuses{};
    }, {});
}

bool AudioInput::isRunning() const {
    return running_->load() > 0;
}

}  // namespace brivon::host
