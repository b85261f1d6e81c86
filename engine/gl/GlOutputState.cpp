/*
 * Turns the text of one output-state message into the values the renderer works with. parse
 * decodes the message, strips the scene, and takes both the engine's text and the output size from
 * that stripped scene, so that they agree. Text that cannot be decoded, a missing scene object or
 * a scene that cannot be encoded gives no state at all. Optional fields are more lenient: one that
 * is missing or of the wrong type leaves its default, and unusable entries in maps and lists are
 * handled one by one.
 */
#include "GlOutputState.h"

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

// Milliseconds whose microseconds still fit a signed 64-bit integer.
constexpr double largestMs = 9.2e15;

// Strings, booleans and null count as absent, as do infinities and NaN.
std::optional<double> finiteNumber(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

std::optional<double> numberAt(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? std::nullopt : finiteNumber(*found);
}

// Width and height from the first output's resolution: exactly two numbers, both above 0.
std::optional<std::pair<qint64, qint64>> sizeOf(const Json& scene) {
    const auto outputs = scene.find("outputs");
    if (outputs == scene.end() || !outputs->is_array() || outputs->empty()) return std::nullopt;
    // One entry that is not an object voids the whole list, even though only the first output is
    // read.
    if (!std::all_of(outputs->begin(), outputs->end(), [](const Json& output) { return output.is_object(); }))
        return std::nullopt;
    const auto resolution = outputs->front().find("resolution");
    if (resolution == outputs->front().end() || !resolution->is_array() || resolution->size() != 2) return std::nullopt;
    const Json& w = (*resolution)[0];
    const Json& h = (*resolution)[1];
    if (!w.is_number() || !h.is_number()) return std::nullopt;
    const double width = w.get<double>();
    const double height = h.get<double>();
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(width > 0) || !(height > 0)) return std::nullopt;
    const auto side = [](double value) {
        // Clamping first keeps the cast in range and the side at 1 or more: 0.5 becomes 1, 1080.9
        // becomes 1080 and 20000 becomes 16384.
        return static_cast<qint64>(std::clamp(value, 1.0, GlOutputState::largestSide));
    };
    return std::pair{side(width), side(height)};
}

// An object of millisecond values by video key, in microseconds; values that are not finite
// numbers are left out.
std::map<std::string, std::int64_t> microsecondsOf(const Json& message, const char* key) {
    std::map<std::string, std::int64_t> values;
    const auto object = message.find(key);
    if (object == message.end() || !object->is_object()) return values;
    // The clamp comes before the cast, because converting a double outside the 64-bit range is
    // undefined. A value of 1500.5 ms becomes 1500500 µs.
    for (const auto& [video, value] : object->items())
        if (const std::optional<double> ms = finiteNumber(value))
            values[video] = static_cast<std::int64_t>(std::clamp(*ms, -largestMs, largestMs) * 1000);
    return values;
}

}  // namespace

// Works on its own copy of the scene. Without a mappings array it returns the scene unchanged, and
// it passes over layers that are not objects.
Json GlOutputState::stripped(Json scene) {
    const auto mappings = scene.find("mappings");
    if (mappings == scene.end() || !mappings->is_array()) return scene;
    for (Json& layer : *mappings) {
        if (!layer.is_object()) continue;
        layer.erase("clips");
        layer.erase("keyframes");
        layer.erase("groupId");
    }
    return scene;
}

std::optional<GlOutputState> GlOutputState::parse(const QString& text) {
    Json message;
    try {
        message = decodeJson(text.toUtf8());
    } catch (const JsonTypeError&) {
        return std::nullopt;
    }
    if (!message.is_object()) return std::nullopt;
    const auto scene = message.find("scene");
    if (scene == message.end() || !scene->is_object()) return std::nullopt;

    GlOutputState state;
    state.positions = microsecondsOf(message, "videoPositions");
    state.cues = microsecondsOf(message, "videoSeamCues");
    if (const auto playing = message.find("playing"); playing != message.end() && playing->is_boolean())
        state.playing = playing->get<bool>();
    // The scene is moved out of the message, so the reads further down must keep to other keys.
    state.scene = stripped(std::move(*scene));
    try {
        // Encoded after stripping, so the engine never sees the clips and keyframes that were
        // removed.
        state.sceneText = encodeJson(state.scene);
    } catch (const NonFiniteNumberError&) {
        return std::nullopt;
    }
    // Without a usable resolution both sides keep their defaults; they are never set singly.
    if (const auto size = sizeOf(state.scene)) std::tie(state.width, state.height) = *size;

    if (const auto mode = message.find("mode"); mode != message.end() && mode->is_string())
        state.mode = QString::fromStdString(mode->get<std::string>());
    if (const auto speeds = message.find("videoSpeeds"); speeds != message.end() && speeds->is_object()) {
        for (const auto& [key, value] : speeds->items()) {
            // A speed that is not a number gets no entry, whereas a negative or non-finite number
            // is stored as 1. Zero is kept as it is.
            if (!value.is_number()) continue;
            const double speed = value.get<double>();
            state.speeds[key] = std::isfinite(speed) && speed >= 0 ? speed : 1.0;
        }
    }
    if (const auto once = message.find("videosPlayedOnce"); once != message.end() && once->is_array()) {
        for (const Json& key : *once)
            if (key.is_string()) state.playedOnce.insert(key.get<std::string>());
    }
    if (const auto images = message.find("upcomingImages"); images != message.end() && images->is_array()) {
        for (const Json& key : *images)
            if (key.is_string()) state.upcomingImages.push_back(key.get<std::string>());
    }
    state.audioTimeMs = numberAt(message, "audioTimeMs");
    state.audioClockOriginMs = numberAt(message, "audioClockOriginMs");
    return state;
}

}  // namespace brivon
