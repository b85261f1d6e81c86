#include "AudioInputController.h"

#include "uiengine/MethodChannel.h"

#include <QPromise>

#include <algorithm>

#include <memory>

namespace brivon {

const state::NotifierProvider<AudioInputController> audioInputProvider{"audioInput"};

void AudioInputController::start() {
    if (state().status == AudioInputStatus::on || state().status == AudioInputStatus::starting) return;
    setState({.status = AudioInputStatus::starting});
    // No capture service answers yet: the same outcome as a host without an audio channel.
    setState({.status = AudioInputStatus::unavailable});
}

void AudioInputController::stop() {
    setState({.status = AudioInputStatus::off});
}

void AudioInputController::toggle() {
    if (state().status == AudioInputStatus::on)
        stop();
    else
        start();
}

QFuture<std::vector<AudioDevice>> AudioInputController::devices(const ui::Messenger& messenger) {
    auto promise = std::make_shared<QPromise<std::vector<AudioDevice>>>();
    promise->start();
    const ui::MethodChannel channel(channelName, messenger);
    channel.invokeMethod(QStringLiteral("devices"), {}, [promise](const ui::MethodReply& reply) {
        std::vector<AudioDevice> list;
        if (reply.isSuccess() && reply.value().isList()) {
            for (const ui::ChannelValue& entry : reply.value().list()) {
                if (!entry.isMap()) continue;
                const std::optional<QString> id = entry.value(QStringLiteral("id")).asString();
                if (!id) continue;
                const std::int64_t channels = entry.value(QStringLiteral("channels")).asInt().value_or(1);
                list.push_back({.id = *id,
                                .name = entry.value(QStringLiteral("name")).asString().value_or(QString()),
                                .channels = channels >= 1 ? int(std::min<std::int64_t>(channels, 1024)) : 1});
            }
        }
        promise->addResult(std::move(list));
        promise->finish();
    });
    return promise->future();
}

}  // namespace brivon
