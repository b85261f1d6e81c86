#pragma once

#include "model/Duration.h"
#include "model/Json.h"

#include <QString>

#include <optional>

namespace brivon {

// Station messages: one JSON object per WebSocket text message, its type under "t" and written
// first, the fields after it in the order given.
class NetMsg {
public:
    // `fields` is an object (or null for none); a field named "t" would replace the type.
    static QString encode(const QString& type, const Json& fields = Json::object());
    // The message as an object; none when the text is not JSON or not an object.
    static std::optional<Json> decode(const QString& text);

    // The fields of a "state" message: the output id and the output state's JSON as a string.
    static Json stateFields(const QString& outputId, const QString& stateJson);

    // The message type, or an empty text when "t" is absent or not a string.
    static QString typeOf(const Json& message);
    // Received fields: a value of another JSON type counts as absent.
    static std::optional<QString> text(const Json& message, const char* key);
    static std::optional<double> number(const Json& message, const char* key);
    // A time in milliseconds, with its fraction, to whole microseconds; none when it is not finite
    // or beyond 10^12 ms.
    static std::optional<Duration> millis(const Json& message, const char* key);

    // A playhead time as "playback" and "transport" carry it: "time", whole milliseconds cut from
    // the microseconds, which every peer reads, and beside it "timeMicros", the time itself, which
    // older peers ignore: a cut time can fall a frame or a clip's start short of the picture.
    static Json timeFields(Duration time);
    struct Playhead {
        Duration time;
        // Known to the microsecond; else only to the millisecond (an older peer's whole "time").
        bool exact = false;
    };
    // The time of such a message: "timeMicros" when it agrees with "time", else "time" (an older
    // peer's, with or without its fraction). None without a readable "time".
    static std::optional<Playhead> playhead(const Json& message);
};

}  // namespace brivon
