#pragma once

// The editor's state with a UI engine whose audio channel the test plays as the host.
#include "EditorTestSupport.h"
#include "HostSide.h"

#include "audio/AudioInputController.h"
#include "audio/BrivonAudio.h"
#include "platform/HostMessenger.h"
#include "uiengine/UiEngine.h"

namespace brivon::testing {

// The host's answer to "setSources": every sent id gets `status`, or the given map.
inline ui::MethodReply everySource(const ui::MethodCall& call, const QString& status) {
    ui::ChannelValue::Map answers;
    for (const ui::ChannelValue& entry : call.arguments.list())
        answers.emplace(entry.value(QStringLiteral("id")).asString().value_or(QString()), status);
    return ui::MethodReply::success(answers);
}

// Made before the state container that talks through it.
struct EngineHolder {
    std::unique_ptr<ui::UiEngine> engine = std::make_unique<ui::UiEngine>(QStringLiteral("main"), ui::Entrypoints{});
};

class LiveAudioFixture : protected EngineHolder, public EditorFixture {
protected:
    explicit LiveAudioFixture(std::vector<state::Override> extra = {}) : EditorFixture(withEngine(std::move(extra))) {
        audio.answer = [](const ui::MethodCall& call) { return everySource(call, QStringLiteral("ok")); };
    }

    AudioInputController& input() { return container.notifier(audioInputProvider); }
    AudioInputStatus status() { return container.read(audioInputProvider).status; }
    std::vector<ui::ChannelValue> sentSources() {
        std::vector<ui::ChannelValue> sent;
        for (const ui::MethodCall& call : audio.callsOf(QStringLiteral("setSources"))) sent.push_back(call.arguments);
        return sent;
    }

    HostMethodChannel audio{engine->hostMessenger(), AudioInputController::channelName};

private:
    std::vector<state::Override> withEngine(std::vector<state::Override> extra) {
        extra.push_back(hostMessengerProvider.overrideWithValue(engine->appMessenger()));
        return extra;
    }
};

}  // namespace brivon::testing
