/*
 * Carries out decoded OSC messages on the playback, master, output mode and scene notifiers. run()
 * picks the action from the second part of the address, and its helpers read the arguments and
 * pass values on. Commands that are unknown or lack a needed value do nothing, while malformed
 * values and layer names throw a UserError. targetOf() changes nothing and only tells which
 * setting a message would write. It parses the address in the same way as run(), so a command
 * added to one needs a matching case in the other.
 */
#include "OscCommands.h"

#include "show/MasterNotifier.h"
#include "show/OutputModeNotifier.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "l10n/L10n.h"
#include "state/Container.h"
#include "state/UserError.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace brivon {

namespace {

// The server names the message's address as the subject.
UserError oscValueError(const std::string& detail) {
    return UserError(FailureKind::OscValueInvalid, QString::fromStdString(detail));
}

// Far beyond any timeline, and well inside the microsecond range of a Duration.
constexpr double oscMaxMillis = 1e12;

// Guards the setters against NaN and infinity, which a message can carry as float arguments or
// through the 'I' tag.
double finiteNumber(double value, const char* what) {
    if (!std::isfinite(value)) throw oscValueError(std::string("[osc] ") + what + " não é um número finito");
    return value;
}

// Seconds to whole milliseconds, halves away from zero.
Duration millisOf(double seconds, const char* what) {
    // For example 0.0625 s is 62.5 ms and becomes 63, and -0.0625 s becomes -63.
    const double ms = std::round(finiteNumber(seconds, what) * 1000.0);
    // Must come before the cast, since converting a double outside the integer's range is
    // undefined. It also catches a finite input that overflowed to infinity when multiplied by
    // 1000.
    if (std::abs(ms) > oscMaxMillis) throw oscValueError(std::string("[osc] ") + what + " fora do intervalo");
    return std::chrono::milliseconds(static_cast<std::int64_t>(ms));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strict: a "%" without two hex digits or bytes that are not UTF-8 are errors.
QString percentDecoded(const QString& text) {
    // Works on bytes rather than characters because one character may be spread over several
    // escapes: "%C3%A9" has to be joined before it can be read as "é".
    const QByteArray in = text.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.append(in[i]);
            continue;
        }
        // Both digits must lie inside the text, so "%4" at the end counts as malformed.
        const int high = i + 2 < in.size() ? hexDigit(in[i + 1]) : -1;
        const int low = i + 2 < in.size() ? hexDigit(in[i + 2]) : -1;
        if (high < 0 || low < 0) throw UserError(FailureKind::OscLayerNameInvalid, QStringLiteral("[osc] escape % malformado no nome da camada"));
        out.append(char(high * 16 + low));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call. hasError() is meaningful only after the QString has been built, as that is when the
    // conversion runs.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(out);
    if (decoder.hasError()) throw UserError(FailureKind::OscLayerNameInvalid, QStringLiteral("[osc] nome da camada não é UTF-8 válido"));
    return decoded;
}

// Stack position n (1 is the topmost layer) when it exists.
QuadMappingPtr layerFromTop(const Scene& scene, int n) {
    // The topmost layer is stored last: with three layers, n = 1 gives index 2 and n = 3 gives
    // index 0.
    if (n < 1 || n > static_cast<int>(scene.mappings.size())) return nullptr;
    return scene.mappings[scene.mappings.size() - n];
}

// Transport and cue commands.
const QStringList& orderedCommands() {
    // targetOf() reports these as ordered whatever their arguments are. The words must match those
    // that run() compares with.
    static const QStringList commands{"play", "pause", "toggle", "stop", "rewind", "go", "next", "back", "previous", "seek", "scene"};
    return commands;
}

// Layer properties that take a number.
const QStringList& valueProperties() {
    static const QStringList properties{"opacity", "x", "y", "scale", "rotation"};
    return properties;
}

}  // namespace

void OscCommands::run(const OscMessage& message) {
    // Empty parts are skipped, so a doubled or trailing slash makes no difference. Command words
    // are compared with case.
    QStringList parts = message.address.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return;
    if (parts[0] != QLatin1String("brivon") && parts[0] != QLatin1String("ravavo")) return;
    const QString command = parts.size() > 1 ? parts[1] : QString();
    auto& playback = container_.notifier(playbackProvider);

    // The transport commands ignore their arguments, so "play" with the value 0 still plays.
    if (command == QLatin1String("play")) playback.play();
    else if (command == QLatin1String("pause")) playback.pause();
    else if (command == QLatin1String("toggle")) playback.togglePlay();
    else if (command == QLatin1String("stop") || command == QLatin1String("rewind")) playback.stop();
    else if (command == QLatin1String("go") || command == QLatin1String("next")) playback.nextMarker();
    else if (command == QLatin1String("back") || command == QLatin1String("previous")) playback.previousMarker();
    else if (command == QLatin1String("seek")) seek(message);
    else if (command == QLatin1String("scene")) seekMarker(message);
    else if (command == QLatin1String("master")) setMaster(message);
    else if (command == QLatin1String("fade")) fade(message);
    else if (command == QLatin1String("blackout")) outputMode(message, true);
    else if (command == QLatin1String("testpattern")) outputMode(message, false);
    else if (command == QLatin1String("layer") || command == QLatin1String("mapping") || command == QLatin1String("paint"))
        layerProperty(parts, message);
}

void OscCommands::seek(const OscMessage& message) {
    const auto seconds = message.numberAt(0);
    if (!seconds) return;
    container_.notifier(playbackProvider).seek(millisOf(*seconds, "tempo"));
}

// Jumps to a marker given by name or by its number, counted from 1 in time order. When nothing
// matches, playback stays where it is.
void OscCommands::seekMarker(const OscMessage& message) {
    const ScenePtr scene = container_.read(sceneProvider);
    std::vector<MarkerPtr> markers = scene->markers;
    if (markers.empty() || message.args.empty()) return;
    // Sorts a copy, leaving the scene's own order alone. The stable sort keeps markers with equal
    // times in scene order, so their numbers do not vary between calls.
    std::stable_sort(markers.begin(), markers.end(), [](const MarkerPtr& a, const MarkerPtr& b) { return a->time < b->time; });
    const auto count = static_cast<double>(markers.size());
    const OscMessage::Arg& arg = message.args[0];

    MarkerPtr chosen;
    if (const auto* text = std::get_if<QString>(&arg)) {
        const QString wanted = text->toLower();
        for (const MarkerPtr& marker : markers)
            if (marker->name.toLower() == wanted) {
                chosen = marker;
                break;
            }
        bool isInteger = false;
        const int n = text->trimmed().toInt(&isInteger);
        // A name goes before a number: the text "3" finds a marker called "3" first, and only
        // otherwise the third one. Spaces around the text are ignored for the number but not for
        // the name.
        if (!chosen && isInteger && n >= 1 && n <= count) chosen = markers[n - 1];
    } else if (const auto number = message.numberAt(0); number && !std::holds_alternative<bool>(arg)) {
        // Fractions are cut off, so 2.9 picks marker 2 and 0.9 picks none. The range is compared
        // as a double, before the cast to an index.
        const double n = std::trunc(finiteNumber(*number, "número do marcador"));
        if (n >= 1 && n <= count) chosen = markers[static_cast<std::size_t>(n) - 1];
    }
    if (chosen) container_.notifier(playbackProvider).seek(chosen->time);
}

void OscCommands::setMaster(const OscMessage& message) {
    const auto level = message.numberAt(0);
    if (!level) return;
    container_.notifier(masterProvider).set(finiteNumber(*level, "nível master"));
}

void OscCommands::fade(const OscMessage& message) {
    const auto level = message.numberAt(0);
    if (!level) return;
    const double target = finiteNumber(*level, "nível do fade");
    // Without a second number the fade takes 1.5 s. Level and duration are both checked before
    // fadeTo(), so a bad duration starts no fade.
    const Duration duration = millisOf(message.numberAt(1).value_or(1.5), "duração do fade");
    container_.notifier(masterProvider).fadeTo(target, duration);
}

void OscCommands::outputMode(const OscMessage& message, bool blackout) {
    const OutputMode mode = blackout ? OutputMode::blackout : OutputMode::testPattern;
    auto& modes = container_.notifier(outputModeProvider);
    // A value above 0.5 selects the mode, and any other returns to normal whichever mode was on:
    // "testpattern" with 0 also ends a blackout. Without a value the command toggles.
    if (const auto value = message.numberAt(0)) modes.set(*value > 0.5 ? mode : OutputMode::normal);
    else modes.toggle(mode);
}

std::shared_ptr<const QuadMapping> OscCommands::layerNamed(const QString& part) const {
    const ScenePtr scene = container_.read(sceneProvider);
    bool isNumber = false;
    const int n = part.toInt(&isNumber);
    // A whole number is always a stack position, even when it is out of range and gives null. A
    // layer named "2" can be reached as "%32", which is not a number until it is decoded.
    if (isNumber) return layerFromTop(*scene, n);
    const QString wanted = percentDecoded(part).toLower();
    const AppLocalizations& l10n = container_.notifier(l10nProvider).current();
    // Goes from the top down, so the topmost of several layers with the same name is chosen.
    for (auto it = scene->mappings.rbegin(); it != scene->mappings.rend(); ++it)
        if ((*it)->displayName(l10n).toLower() == wanted) return *it;
    return nullptr;
}

// Expects an address such as /brivon/layer/2/opacity, where parts[2] is the layer and parts[3] the
// property. Further parts are ignored.
void OscCommands::layerProperty(const QStringList& parts, const OscMessage& message) {
    if (parts.size() < 4) return;
    auto& scenes = container_.notifier(sceneProvider);
    const QuadMappingPtr layer = layerNamed(parts[2]);
    if (!layer) return;

    const QString& property = parts[3];
    const auto v = message.numberAt(0);
    if (property == QLatin1String("visible")) {
        // Visibility is the one property that works without a number: it then flips the current
        // state.
        scenes.setVisible(layer->id, v ? *v > 0.5 : !layer->visible);
        return;
    }
    if (!v) return;
    if (property == QLatin1String("opacity")) scenes.setOpacity(layer->id, finiteNumber(*v, "opacidade"));
    else if (property == QLatin1String("x")) scenes.setValue(layer->id, AnimProp::contentX(), finiteNumber(*v, "x"));
    else if (property == QLatin1String("y")) scenes.setValue(layer->id, AnimProp::contentY(), finiteNumber(*v, "y"));
    else if (property == QLatin1String("scale")) scenes.setValue(layer->id, AnimProp::contentScale(), finiteNumber(*v, "escala"));
    else if (property == QLatin1String("rotation"))
        scenes.setValue(layer->id, AnimProp::contentRotation(), finiteNumber(*v, "rotação"));
}

// An empty target is returned for foreign addresses, unknown commands and layers, and settings
// whose required number is missing.
OscTarget OscCommands::targetOf(const OscMessage& message) const {
    using Kind = OscTarget::Kind;
    const QStringList parts = message.address.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || (parts[0] != QLatin1String("brivon") && parts[0] != QLatin1String("ravavo"))) return {};
    const QString command = parts.size() > 1 ? parts[1] : QString();
    if (orderedCommands().contains(command)) return {Kind::ordered, {}};
    const bool hasValue = message.numberAt(0).has_value();
    if (command == QLatin1String("master")) return hasValue ? OscTarget{Kind::value, command} : OscTarget{};
    // A fade has the same key as the master command because both act on the master level, but its
    // kind differs.
    if (command == QLatin1String("fade")) return hasValue ? OscTarget{Kind::single, QStringLiteral("master")} : OscTarget{};
    // Blackout and test pattern write the same output mode.
    if (command == QLatin1String("blackout") || command == QLatin1String("testpattern"))
        return {hasValue ? Kind::value : Kind::single, QStringLiteral("mode")};
    if (command != QLatin1String("layer") && command != QLatin1String("mapping") && command != QLatin1String("paint"))
        return {};
    if (parts.size() < 4) return {};
    QuadMappingPtr layer;
    try {
        layer = layerNamed(parts[2]);
    } catch (const std::exception&) {
        // A malformed layer name must not throw from here. The message gets a target without a
        // key, and the error comes up when run() looks up the same name.
        return {Kind::single, {}};
    }
    if (!layer) return {};
    const QString& property = parts[3];
    // Built from the layer's id, not the address text, so a layer addressed by position and by
    // name gives the same key.
    const QString key = QStringLiteral("layer/%1/%2").arg(layer->id, property);
    if (property == QLatin1String("visible")) return {hasValue ? Kind::value : Kind::single, key};
    if (!hasValue || !valueProperties().contains(property)) return {};
    return {Kind::value, key};
}

}  // namespace brivon
