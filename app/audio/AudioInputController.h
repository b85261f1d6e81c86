#pragma once

#include "AudioDevice.h"
#include "AudioInputState.h"
#include "state/Notifier.h"
#include "uiengine/Messenger.h"

#include <QFuture>

#include <vector>

namespace brivon {

// The holder of the live audio input. Capture through the host's audio channel is not wired yet:
// the input starts as off, and asking for it ends as unavailable, so nothing downstream ever sees
// live signals.
class AudioInputController : public state::Notifier<AudioInputState> {
public:
    static inline const QString channelName = QStringLiteral("app.brivon/audio");

    // Nothing while on or starting.
    void start();
    void stop();
    // stop while on, otherwise start.
    void toggle();

    // The host's input devices ("devices" on the audio channel). No reply, no handler and an
    // error answer all give an empty list; the future never fails.
    static QFuture<std::vector<AudioDevice>> devices(const ui::Messenger& messenger);

protected:
    AudioInputState build(state::Ref&) override { return {}; }
};

extern const state::NotifierProvider<AudioInputController> audioInputProvider;

}  // namespace brivon
