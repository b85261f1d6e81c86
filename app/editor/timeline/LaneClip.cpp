/*
 * Turns a timeline row, whether a layer or an audio track, into one flat list of clips with
 * finished labels for the lane to show.
 */
#include "LaneClip.h"

#include "l10n/AppLocalizations.h"

namespace brivon {

QString speedText(double speed) {
    QString text = QString::number(speed, 'g', 17);
    // The shortest form that reads back exactly.
    for (int digits = 1; digits <= 17; ++digits) {
        // 17 significant digits always read back to the same double but can show noise. Trying
        // fewer first gives 0.1 instead of 0.10000000000000001, and 1.5 is found at two digits.
        const QString shorter = QString::number(speed, 'g', digits);
        if (shorter.toDouble() == speed) {
            text = shorter;
            break;
        }
    }
    // A whole speed gets a decimal, so 2 reads as 2.0; exponent forms are left alone.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}

// A row without a layer must have a track, which is read without a test.
std::vector<LaneClip> laneClipsOf(const TimelineRow& row, const AppLocalizations& l10n) {
    std::vector<LaneClip> clips;
    if (row.layer) {
        for (const ClipPtr& clip : row.layer->clips) {
            QString label = clip->name.value_or(clip->paint->defaultName(l10n));
            // Normal speed is left out; a looping clip at 1.5 reads as its name followed by · 1.5×
            // ↻.
            if (clip->speed != 1.0) label += QStringLiteral(" · ") + speedText(clip->speed) + QStringLiteral("×");
            if (clip->loop) label += QStringLiteral(" ↻");
            clips.push_back({.id = clip->id,
                             .start = clip->start,
                             .length = clip->length,
                             .label = label,
                             .color = LaneClip::layerColor});
        }
        return clips;
    }
    for (const AudioClipPtr& clip : row.track->clips) {
        QString label = clip->name.value_or(l10n.rangeAudioTitle());
        if (clip->fadeIn > Duration(0) || clip->fadeOut > Duration(0)) label += QStringLiteral(" ⟋");
        // Only audio clips fill in the path and the in point; layer clips keep the defaults.
        clips.push_back({.id = clip->id,
                         .start = clip->start,
                         .length = clip->length,
                         .label = label,
                         .color = LaneClip::audioColor,
                         .path = clip->path,
                         .inPoint = clip->trimStart});
    }
    return clips;
}

}  // namespace brivon
