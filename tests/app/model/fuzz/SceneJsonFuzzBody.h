#pragma once

// What the fuzz target does with one input; the regular tests replay saved inputs through it.
#include "l10n/AppLocalizations.h"
#include "model/FormatError.h"
#include "model/ModulationEnvelopes.h"
#include "model/OutputState.h"
#include "model/SceneJsonReader.h"
#include "model/SceneJsonWriter.h"
#include "model/SceneTrackModulation.h"
#include "model/TrackSignals.h"
#include "render/SurfaceMap.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace brivon::fuzz {

inline bool finite(double value) {
    return std::isfinite(value);
}

inline bool finite(const QPointF& p) {
    return finite(p.x()) && finite(p.y());
}

// The numbers a drawing takes from a layer.
inline bool finiteLayer(const QuadMapping& layer) {
    bool ok = finite(layer.opacity) && finite(layer.content.offset) && finite(layer.content.scale) &&
              finite(layer.content.rotation);
    for (const Vertex& v : layer.shape->vertices) ok = ok && finite(v.p);
    return ok;
}

// A document the reader refuses must say so with one of its errors; anything else escapes and
// fails the run.
template <class Read>
auto readOrNone(Read read) -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (const FormatError&) {
    } catch (const JsonTypeError&) {
    } catch (const std::invalid_argument&) {
    }
    return std::nullopt;
}

// Bakes the scene's modulations against a steady full signal at a fine step and at a coarse one.
// The fine step over a long timeline must be refused before any sample is taken; a long bake that
// is allowed is passed over, too slow for one run.
inline std::string baked(const Scene& scene) {
    static const TrackSignalsPtr full = std::make_shared<const TrackSignals>(100, 0, QByteArray(5 * 1000, '\xff'));
    const TrackSignalsLookup lookup = [](const QString&) { return full; };
    const Duration length = std::max(scene.timelineLength(), Duration(0));
    const Duration fine = std::chrono::milliseconds(40);
    for (const Duration step : {fine, std::max(fine, length / 128)}) {
        const qint64 samples = length / step + 2;
        if (samples > 1000 && samples <= maxBakeSamples) continue;
        ScenePtr result;
        try {
            result = bakeTrackModulations(scene, step, lookup);
        } catch (const std::length_error&) {
            if (samples <= maxBakeSamples) return "bake recusado dentro do limite";
            continue;
        }
        try {
            encodeJson(toJson(*result));
        } catch (const NonFiniteNumberError& error) {
            return std::string("bake com número não finito: ") + error.what();
        }
    }
    return {};
}

// Reads the bytes as a scene and as an output state, writes what was read and reads it again,
// and drives the scene's operations. Answers what went wrong, or an empty text.
inline std::string sceneJson(const QByteArray& bytes) {
    static const AppLocalizations l10n(Language::en);
    // Track-signals bytes come from files too.
    if (const TrackSignalsPtr parsed = TrackSignals::parse(bytes))
        for (const double t : {-1e300, -1.0, 0.0, 0.5, 1e6, 1e300}) parsed->at(t);

    const std::optional<Json> json = readOrNone([&] { return decodeJson(bytes); });
    if (!json) return {};
    if (const auto state = readOrNone([&] { return OutputState::fromJson(*json, l10n); })) {
        const QByteArray text = encodeJson((*state)->toJson());
        const auto again = readOrNone([&] { return OutputState::fromJson(decodeJson(text), l10n); });
        if (!again || encodeJson((*again)->toJson()) != text) return "estado de saída sem ida e volta: " + text.toStdString();
    }
    const auto scene = readOrNone([&] { return sceneFromJson(*json, l10n); });
    if (!scene) return {};

    const QByteArray text = encodeJson(toJson(**scene));
    const auto again = readOrNone([&] { return sceneFromJson(decodeJson(text), l10n); });
    if (!again) return "o texto escrito não se lê: " + text.toStdString();
    if (encodeJson(toJson(**again)) != text) return "texto diferente na segunda escrita: " + text.toStdString();

    QHash<QString, double> full;
    for (const Modulation& m : (*scene)->modulations()) full.insert(m.id, 1.0);
    const TrackSignalsLookup noSignals = [](const QString&) { return TrackSignalsPtr(); };
    for (const QuadMappingPtr& layer : (*scene)->mappings)
        for (const ClipPtr& clip : layer->clips) {
            clip->maxLength();
            clip->splitAt(clip->start + clip->length / 2, QStringLiteral("split"));
            for (const Duration t : {clip->start, clip->end(), Duration(0), Duration(1'000'000'000'000'000)}) {
                clip->mediaPositionAt(t);
                clip->opacityAt(t);
            }
        }
    (*scene)->timelineLength();
    for (const Duration t : {Duration(0), Duration(1'500'000), Duration(-7), Duration(1'000'000'000'000'000)}) {
        const ScenePtr resolved = (*scene)->resolveAt(t)->withModulations(ModulationEnvelopes(full));
        for (const QuadMappingPtr& layer : resolved->mappings) {
            if (!finiteLayer(*layer)) return "camada com número não finito: " + layer->id.toStdString();
            if (const auto map = SurfaceMap::forMapping(*layer, resolved->resolution())) {
                map->toOutput(QPointF(0.5, 0.5));
                map->toSurface(QPointF(0.5, 0.5));
            }
            if (layer->mesh)
                for (const MeshCell& cell : layer->mesh->subCells(layer->corners()))
                    for (const QPointF& p : cell.points)
                        if (!finite(p)) return "célula de malha não finita: " + layer->id.toStdString();
        }
        trackEnvelopes(*resolved, t, noSignals);
    }
    if (const std::string problem = baked(**scene); !problem.empty()) return problem;
    (*scene)->hitTest(QPointF(0.5, 0.5));
    (*scene)->forOutput(QStringLiteral("out-1"));
    return {};
}

}  // namespace brivon::fuzz
