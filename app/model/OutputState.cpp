/*
 * Converts an output's state to JSON and back. Both empty and fromJson finish in make, which
 * refuses a state without a scene; toJson relies on that and dereferences the scene unchecked.
 * fromJson throws on a mode it does not know, while outputModeOfText looks at the mode alone and
 * answers none when it cannot read one.
 */
#include "OutputState.h"

#include "JsonFields.h"
#include "SceneJsonReader.h"
#include "SceneJsonWriter.h"

#include <algorithm>
#include <stdexcept>

namespace brivon {

namespace {

// Clock readings stay where a receiver can subtract them from the time of day: ±2^53 ms.
std::optional<qint64> clockField(const JsonFields& fields, const char* key) {
    // Two readings within this range differ by at most 2^54, so subtracting them cannot overflow a
    // qint64, and a double still holds each one exactly.
    constexpr qint64 limit = qint64(1) << 53;
    const std::optional<qint64> value = fields.optionalTruncated(key);
    // An absent reading stays absent, because 0 would pass for a real clock value.
    if (!value) return std::nullopt;
    return std::clamp(*value, -limit, limit);
}

}  // namespace

QString outputModeName(OutputMode mode) {
    switch (mode) {
    case OutputMode::normal: return QStringLiteral("normal");
    case OutputMode::blackout: return QStringLiteral("blackout");
    case OutputMode::testPattern: return QStringLiteral("testPattern");
    }
    return {};
}

std::optional<OutputMode> outputModeByName(const QString& name) {
    // Searching through outputModeName keeps the spellings in one place. A new mode must also join
    // this list, or its name will be written but not recognised when read.
    for (OutputMode mode : {OutputMode::normal, OutputMode::blackout, OutputMode::testPattern})
        if (outputModeName(mode) == name) return mode;
    return std::nullopt;
}

OutputState::Ptr OutputState::make(OutputState record) {
    if (!record.scene) throw std::invalid_argument("[model] estado de saída sem cena");
    // The base class must be named: a plain make would find this same function and recurse without
    // end.
    return SharedRecord<OutputState>::make(std::move(record));
}

OutputState::Ptr OutputState::empty(OutputMode mode) {
    return make({.scene = Scene::defaultScene(), .mode = mode});
}

Json OutputState::toJson() const {
    Json positions = Json::object();
    // Keys leave as UTF-8 through toStdString, and fromJson reads them back with fromStdString, so
    // accented names survive.
    for (const auto& [source, ms] : videoPositions) positions[source.toStdString()] = ms;
    Json speeds = Json::object();
    for (const auto& [source, speed] : videoSpeeds) speeds[source.toStdString()] = speed;
    Json j = Json::object();
    j["scene"] = brivon::toJson(*scene);
    j["mode"] = outputModeName(mode).toStdString();
    j["playing"] = playing;
    j["videoPositions"] = std::move(positions);
    j["videoSpeeds"] = std::move(speeds);
    // This list, the upcoming images and the seam cues are written only when they hold something,
    // and fromJson leaves them empty when the key is absent. Positions and speeds are written even
    // when empty.
    if (!videosPlayedOnce.isEmpty()) {
        Json once = Json::array();
        for (const QString& key : videosPlayedOnce) once.push_back(key.toStdString());
        j["videosPlayedOnce"] = std::move(once);
    }
    if (!upcomingImages.isEmpty()) {
        Json images = Json::array();
        for (const QString& path : upcomingImages) images.push_back(path.toStdString());
        j["upcomingImages"] = std::move(images);
    }
    if (!videoSeamCues.empty()) {
        Json cues = Json::object();
        for (const auto& [source, ms] : videoSeamCues) cues[source.toStdString()] = ms;
        j["videoSeamCues"] = std::move(cues);
    }
    // The test is on presence, not on the value, so a clock reading of 0 is still written.
    if (audioTimeMs) j["audioTimeMs"] = *audioTimeMs;
    if (audioClockOriginMs) j["audioClockOriginMs"] = *audioClockOriginMs;
    if (audioReady > 0) j["audioReady"] = audioReady;
    return j;
}

OutputState::Ptr OutputState::fromJson(const Json& json, const AppLocalizations& l10n) {
    const JsonFields fields(json, "estado de saída");
    // The scene is the one field asked for as required; the others may be missing.
    OutputState state{.scene = sceneFromJson(fields.required("scene"), l10n)};
    if (const std::optional<QString> name = fields.optionalString("mode")) {
        const std::optional<OutputMode> mode = outputModeByName(*name);
        // An unknown mode rejects the whole state instead of quietly showing the output in some
        // other mode.
        if (!mode) throw std::invalid_argument("[model] modo de saída desconhecido: " + name->toStdString());
        state.mode = *mode;
    }
    state.playing = fields.booleanOr("playing", false);
    if (const Json* positions = fields.optionalObject("videoPositions"))
        for (const auto& [source, ms] : positions->items())
            state.videoPositions.set(QString::fromStdString(source),
                                     millisecondsFrom(jsonInteger(ms, "estado de saída.videoPositions"),
                                                      "estado de saída.videoPositions")
                                         .count() / 1000);
    if (const Json* speeds = fields.optionalObject("videoSpeeds"))
        for (const auto& [source, speed] : speeds->items())
            state.videoSpeeds.set(QString::fromStdString(source), jsonNumber(speed, "estado de saída.videoSpeeds"));
    if (const Json* once = fields.optionalList("videosPlayedOnce"))
        for (const Json& key : *once) state.videosPlayedOnce.push_back(jsonString(key, "estado de saída.videosPlayedOnce"));
    if (const Json* images = fields.optionalList("upcomingImages"))
        for (const Json& path : *images) state.upcomingImages.push_back(jsonString(path, "estado de saída.upcomingImages"));
    if (const Json* cues = fields.optionalObject("videoSeamCues"))
        for (const auto& [source, ms] : cues->items())
            state.videoSeamCues.set(QString::fromStdString(source),
                                    millisecondsFrom(jsonInteger(ms, "estado de saída.videoSeamCues"),
                                                     "estado de saída.videoSeamCues")
                                        .count() / 1000);
    // Both clocks pass through the same clamp, so a reading of 2^53 + 5 arrives as 2^53.
    state.audioTimeMs = clockField(fields, "audioTimeMs");
    state.audioClockOriginMs = clockField(fields, "audioClockOriginMs");
    return make(std::move(state));
}

// Reads the mode without building the scene, so a text whose scene would be refused can still give
// its mode.
std::optional<OutputMode> outputModeOfText(const QString& stateJson) {
    try {
        const Json json = decodeJson(stateJson.toUtf8());
        if (!json.is_object()) return std::nullopt;
        const auto mode = json.find("mode");
        // A missing mode counts as normal, whereas a mode that is not a string, or a root that is
        // not an object, answers none.
        if (mode == json.end()) return OutputMode::normal;
        if (!mode->is_string()) return std::nullopt;
        return outputModeByName(QString::fromStdString(mode->get<std::string>()));
    } catch (const std::exception&) {
        // Text that does not parse ends here too, so the caller has one kind of failure to handle.
        return std::nullopt;
    }
}

}  // namespace brivon
