/*
 * Fills a clip from one record field by field; where the record gives no usable value, the field
 * keeps its default or stays unset.
 */
#include "ExportAudioClip.h"

#include <algorithm>

namespace brivon::host {

ExportAudioClip ExportAudioClip::read(const ui::ChannelValue& record) {
    const auto whole = [&record](const char* key, qint64 otherwise) {
        return record.value(QString::fromLatin1(key)).asInt().value_or(otherwise);
    };
    ExportAudioClip clip;
    clip.path = record.value(QStringLiteral("path")).asString();
    // Only the start is clamped. The other times pass through even when negative, so code that
    // uses them has to allow for that.
    clip.startMs = std::max<qint64>(whole("startMs", 0), 0);
    clip.lengthMs = whole("lengthMs", 0);
    if (record.value(QStringLiteral("volume")).isDouble()) clip.volume = *record.value(QStringLiteral("volume")).asDouble();
    clip.skipMs = whole("skipMs", 0);
    clip.fileOffsetMs = whole("fileOffsetMs", 0);
    clip.fadeInMs = whole("fadeInMs", 0);
    clip.fadeOutMs = whole("fadeOutMs", 0);
    // Left unset rather than 0, so that the mix can tell an absent length and work it out itself.
    clip.clipLengthMs = record.value(QStringLiteral("clipLengthMs")).asInt();
    return clip;
}

}  // namespace brivon::host
