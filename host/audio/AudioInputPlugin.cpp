/*
 * Translates method-channel calls into calls on the audio input and its results back into channel
 * values. Arguments are first turned into plain sources or a gain by the static parsers, which
 * replace unusable input with defaults instead of raising an error. The device list and the gain
 * are answered before the handler returns; a change of sources is answered from a completion,
 * after the capture thread has done the work.
 */
#include "AudioInputPlugin.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace brivon::host {

namespace {

// A channel index as a whole number (a fraction cut off); none for what no int can hold.
std::optional<int> channelIndex(const ui::ChannelValue& value) {
    // Integers take their own path and are range-checked before narrowing, so a large 64-bit value
    // is dropped instead of wrapping onto a valid channel.
    if (const std::optional<std::int64_t> whole = value.asInt()) {
        if (*whole < std::numeric_limits<int>::min() || *whole > std::numeric_limits<int>::max()) return std::nullopt;
        return int(*whole);
    }
    const double number = value.asDouble().value_or(std::nan(""));
    if (!std::isfinite(number)) return std::nullopt;
    // Cutting goes toward zero: 1.9 gives 1 and -0.5 gives 0. The range check must come before the
    // cast, since converting a double that int cannot hold is undefined.
    const double cut = std::trunc(number);
    if (cut < double(std::numeric_limits<int>::min()) || cut > double(std::numeric_limits<int>::max())) return std::nullopt;
    return int(cut);
}

std::vector<int> channelsOf(const ui::ChannelValue& value) {
    std::vector<int> channels;
    for (const ui::ChannelValue& item : value.list()) {
        // A list holding anything but numbers counts as empty.
        if (!item.isNumber()) return {};
        // A number without an index is skipped and the rest of the list stays, unlike a
        // non-number, which empties it.
        if (const std::optional<int> index = channelIndex(item)) channels.push_back(*index);
    }
    return channels;
}

}  // namespace

AudioInputPlugin::AudioInputPlugin(ui::Messenger messenger, std::shared_ptr<MicrophonePermission> permission)
    : input_(std::move(permission)), channel_(QString::fromLatin1(channelName), std::move(messenger)) {
    channel_.setMethodCallHandler([this](const ui::MethodCall& call, const ui::MethodResponder& respond) { handle(call, respond); });
}

std::vector<AudioInputSource> AudioInputPlugin::sourcesFromArguments(const ui::ChannelValue& arguments) {
    std::vector<AudioInputSource> sources;
    if (!arguments.isList()) return sources;
    // Checked in full before anything is built, so one bad entry yields an empty list, never a
    // partial one.
    for (const ui::ChannelValue& entry : arguments.list())
        if (!entry.isMap()) return {};
    for (const ui::ChannelValue& entry : arguments.list())
        sources.push_back({.id = entry.value(QStringLiteral("id")).asString().value_or(QString()),
                           .device = entry.value(QStringLiteral("device")).asString(),
                           .channels = channelsOf(entry.value(QStringLiteral("channels")))});
    return sources;
}

float AudioInputPlugin::gainFromArguments(const ui::ChannelValue& arguments) {
    const double gain = arguments.asDouble().value_or(1.0);
    return std::isfinite(gain) && gain > 0 ? float(gain) : 1.0f;
}

ui::ChannelValue AudioInputPlugin::deviceEntries(const std::vector<AudioInputDevice>& devices) {
    ui::ChannelValue::List entries;
    // Built in place: GCC 12 takes the move of a temporary value's variant for reads of
    // uninitialised storage.
    for (const AudioInputDevice& device : devices)
        entries.emplace_back(ui::ChannelValue::Map{
            {QStringLiteral("id"), device.id}, {QStringLiteral("name"), device.name}, {QStringLiteral("channels"), device.channels}});
    return entries;
}

void AudioInputPlugin::handle(const ui::MethodCall& call, const ui::MethodResponder& respond) {
    if (call.method == QLatin1String("devices")) {
        respond.success(deviceEntries(AudioInput::devices()));
    } else if (call.method == QLatin1String("setSources")) {
        // The responder is captured by copy because the answer comes after this call has returned.
        input_.setSources(sourcesFromArguments(call.arguments), [respond](const AudioInputStatuses& statuses) {
            ui::ChannelValue::Map reply;
            for (const auto& [id, status] : statuses) reply.emplace(id, status);
            respond.success(reply);
        });
    } else if (call.method == QLatin1String("setGain")) {
        input_.setGain(gainFromArguments(call.arguments));
        respond.success();
    } else {
        respond.notImplemented();
    }
}

}  // namespace brivon::host
