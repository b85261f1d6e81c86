#pragma once

#include "model/Json.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brivon {

// One output-state message as the GPU renderer takes it. The scene comes resolved at the
// playhead, so every layer's clips and keyframes and its group id are dropped: drawn at engine
// time 0 they would put the values of 0 ms in place of those written into the layer, and apply
// the group's opacity a second time. Modulations stay, since they follow the audio clock.
struct GlOutputState {
    static constexpr double largestSide = 16384;

    // Object keys in message order.
    Json scene;
    // The scene as compact JSON, for the engine.
    QByteArray sceneText;
    // scene.outputs[0].resolution, held within 1..largestSide before it is truncated; 1920 × 1080
    // when it is missing or malformed.
    qint64 width = 1920;
    qint64 height = 1080;
    QString mode = QStringLiteral("normal");
    bool playing = false;
    // Video key → media position in microseconds.
    std::map<std::string, std::int64_t> positions;
    // Video key → playback speed; one that is not finite or below 0 plays at 1.
    std::map<std::string, double> speeds;
    // Video keys that stop on their last picture at their end; every other video loops.
    std::set<std::string> playedOnce;
    // Video key → where a seam of its layer's clips will seek it next, in microseconds, while it
    // plays and the seam is near, as the app found it from the playhead.
    std::map<std::string, std::int64_t> cues;
    // Image keys that clips bring within a second, to decode ahead.
    std::vector<std::string> upcomingImages;
    std::optional<double> audioTimeMs;
    std::optional<double> audioClockOriginMs;

    // None for a text that is not a JSON object holding a "scene" object, or whose scene cannot
    // be written back out.
    static std::optional<GlOutputState> parse(const QString& text);
    // The same scene without what the renderer must not apply again.
    static Json stripped(Json scene);
};

}  // namespace brivon
