#pragma once

#include "TimelineRow.h"
#include "model/Duration.h"

#include <QRgb>
#include <QString>

#include <vector>

namespace brivon {

class AppLocalizations;

// What a lane draws of one clip.
struct LaneClip {
    QString id;
    Duration start{0};
    Duration length{0};
    QString label;
    QRgb color = 0;
    // An audio clip's file; empty for a layer clip.
    QString path;
    // Where in the file an audio clip begins.
    Duration inPoint{0};

    static constexpr QRgb layerColor = 0xFF42C8F5;
    static constexpr QRgb audioColor = 0xFF43D69D;
};

// The row's clips in list order: a layer clip's name or content, its speed when not 1 and a loop
// mark; an audio clip's name ("Audio" without one) and a fade mark.
std::vector<LaneClip> laneClipsOf(const TimelineRow& row, const AppLocalizations& l10n);

// The shortest decimal form that reads back as the speed, always with a point: 1.5, 2.0, 0.25.
QString speedText(double speed);

}  // namespace brivon
