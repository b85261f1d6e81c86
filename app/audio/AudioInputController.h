#pragma once

#include "AudioDevice.h"
#include "AudioInputState.h"
#include "model/Scene.h"
#include "state/Notifier.h"
#include "uiengine/ChannelValue.h"
#include "uiengine/Messenger.h"

#include <QFuture>

#include <memory>
#include <vector>

class QTimer;

namespace brivon {

class BrivonAudio;

// The holder of the live audio input. It tells the host which sources to capture (the unmuted
// live-input tracks and the default input "") over the audio channel, reads every source's
// analysis from the engine every 33 ms while on, and asks again when the live-input tracks
// change. Disposing it tells the host to stop every capture.
class AudioInputController : public state::Notifier<AudioInputState> {
public:
    static inline const QString channelName = QStringLiteral("app.brivon/audio");
    static constexpr int pollMs = 33;

    AudioInputController();
    ~AudioInputController() override;

    // Nothing while on or starting; finishes when the host has answered.
    QFuture<void> start();
    // Off at once, then the host is told to stop every capture. The future fails with the host's
    // error (a host without the channel counts as done).
    QFuture<void> stop();
    // stop while on, otherwise start.
    QFuture<void> toggle();

    // The host's input devices ("devices" on the audio channel). No reply, no handler and an
    // error answer all give an empty list; the future never fails.
    static QFuture<std::vector<AudioDevice>> devices(const ui::Messenger& messenger);

    // What "setSources" carries for a scene: each unmuted live-input track in scene order, then
    // the default input.
    static ui::ChannelValue::List sourceEntries(const Scene& scene);

protected:
    AudioInputState build(state::Ref& ref) override;

private:
    QFuture<void> applySources();
    void answered(const ui::ChannelValue::List& sent, const ui::ChannelValue& reply);
    void poll();
    void stopPolling();
    void tellHostToStop();
    void sceneChanged(const ScenePtr& previous, const ScenePtr& next);

    ui::Messenger messenger_;
    std::shared_ptr<BrivonAudio> audio_;
    std::unique_ptr<QTimer> timer_;
    ui::ChannelValue::List polled_;
    // Answers of requests older than the latest are dropped.
    quint64 requests_ = 0;
    // Replies that arrive after disposal find this gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool readFailureLogged_ = false;
};

extern const state::NotifierProvider<AudioInputController> audioInputProvider;

}  // namespace brivon
