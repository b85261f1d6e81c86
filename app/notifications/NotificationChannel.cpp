/*
 * Maps channels to their wire names and back through one table, so both directions agree. A
 * channel added to the enum needs a row here: without it its wire name is empty and its name is
 * not recognised.
 */
#include "NotificationChannel.h"

#include <array>

namespace brivon {

namespace {

const std::array<std::pair<NotificationChannel, const char*>, 5> channelWireNames{{
    {NotificationChannel::inbox, "INBOX"},
    {NotificationChannel::push, "PUSH"},
    {NotificationChannel::email, "EMAIL"},
    {NotificationChannel::sms, "SMS"},
    {NotificationChannel::whatsapp, "WHATSAPP"},
}};

}  // namespace

QString notificationChannelWireName(NotificationChannel channel) {
    for (const auto& [value, name] : channelWireNames)
        if (value == channel) return QString::fromLatin1(name);
    return {};
}

std::optional<NotificationChannel> notificationChannelNamed(const QString& name) {
    const QString upper = name.toUpper();
    for (const auto& [value, wire] : channelWireNames)
        if (upper == QLatin1String(wire)) return value;
    // Unknown names give no channel, which lets callers skip them.
    return std::nullopt;
}

}  // namespace brivon
