#pragma once

#include "model/AudioTrack.h"
#include "model/QuadMapping.h"
#include "model/Scene.h"

#include <QString>

#include <vector>

namespace brivon {

class AppLocalizations;

// One row of the timeline: a layer of the edited output, or an audio track. Exactly one is set.
struct TimelineRow {
    QuadMappingPtr layer;
    AudioTrackPtr track;

    const QString& id() const { return layer ? layer->id : track->id; }
    QString name(const AppLocalizations& l10n) const { return layer ? layer->displayName(l10n) : track->name; }
    bool isLiveInput() const { return track && track->input.has_value(); }
};

// The edited output's layers, frontmost first, then every audio track in the scene's order.
std::vector<TimelineRow> timelineRows(const Scene& scene, const QString& outputId);

}  // namespace brivon
