/*
 * Writes a live input's channels as text for people and hashes the input in step with its
 * equality.
 */
#include "AudioTrackInput.h"

#include "HashCombine.h"

#include <QStringList>

#include <algorithm>

namespace brivon {

QString AudioTrackInput::channelsLabel() const {
    if (channels.empty()) return {};
    // A sorted copy, since the order in channels counts for equality. The wider type keeps the + 1
    // and the span from overflowing.
    std::vector<long long> sorted(channels.begin(), channels.end());
    std::sort(sorted.begin(), sorted.end());
    const long long first = sorted.front();
    const long long last = sorted.back();
    // Channels 0 to 3 are four entries over a span of four, giving "1–4"; 1 and 3 are two over a
    // span of three, giving "2, 4".
    if (sorted.size() >= 2 && static_cast<long long>(sorted.size()) == last - first + 1)
        return QString::number(first + 1) + QChar(0x2013) + QString::number(last + 1);
    QStringList parts;
    for (long long channel : sorted) parts << QString::number(channel + 1);
    return parts.join(QStringLiteral(", "));
}

std::size_t AudioTrackInput::hash() const {
    std::size_t seed = 0;
    hashCombine(seed, device.value_or(QString()));
    // Tells no device from a device with an empty name, which value_or() alone would merge.
    hashCombine(seed, device.has_value());
    hashCombine(seed, deviceName);
    for (int channel : channels) hashCombine(seed, channel);
    return seed;
}

}  // namespace brivon
