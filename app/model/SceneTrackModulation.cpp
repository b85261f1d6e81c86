/*
 * Works out how strongly audio-file tracks drive the modulations of a scene, and can freeze that
 * into keyframes. For a modulation, liveSourceOf decides between live input and file; for the file
 * case trackSignalAt reads the track's level at one instant, trackEnvelopeAt smooths a run of such
 * levels, and trackEnvelopes or bakeTrackModulations apply this over the scene. The scene is only
 * read: the bake returns a new one. Signals come through the lookup passed in, and a file whose
 * signals it does not return counts as silent.
 */
#include "SceneTrackModulation.h"

#include "ModulationEnvelopes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace brivon {

namespace {

// Keeps the fraction: a count of 2500 gives 2.5 ms.
double toMs(Duration d) {
    return static_cast<double>(d.count()) / 1000;
}

// At most this many 10 ms steps make one envelope (the 8 s window and the step that ends at t).
constexpr int maxEnvelopeSteps = 802;

// With four vertices, index 3 passes and 4 does not. The cast turns a negative index into a huge
// number, so that fails too. Properties that are not about a vertex pass without looking at the
// shape.
bool actsOnShape(const Modulation& modulation, const QuadMapping& layer) {
    return !modulation.prop.isVertex() ||
           static_cast<std::size_t>(modulation.prop.vertexIndex()) < layer.shape->vertices.size();
}

// The modulations a bake turns into samples.
bool sampled(const Scene& scene, const Modulation& modulation, const QuadMapping& layer) {
    return modulation.enabled && followsFile(scene, modulation) && actsOnShape(modulation, layer);
}

// Keeps the first and last sample and every one that differs from a neighbour.
std::vector<Keyframe> thinned(const std::vector<Keyframe>& samples) {
    std::vector<Keyframe> kept;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The edge test comes first so that the first and last samples never reach the reads at i
        // - 1 and i + 1. For values 1, 1, 1, 2 only the second sample goes: the third stays
        // because it ends the flat run, and without it a linear ramp would start too early.
        const bool edge = i == 0 || i + 1 == samples.size();
        if (edge || samples[i].value != samples[i - 1].value || samples[i].value != samples[i + 1].value)
            kept.push_back(samples[i]);
    }
    return kept;
}

}  // namespace

std::optional<QString> liveSourceOf(const Scene& scene, const Modulation& modulation) {
    // An empty string inside a set optional, which is not the same as nullopt: the modulation is
    // live, on the default input.
    if (!modulation.track) return QString();
    const AudioTrackPtr track = scene.audioTrackById(*modulation.track);
    if (track && track->input) return track->id;
    return std::nullopt;
}

bool followsFile(const Scene& scene, const Modulation& modulation) {
    // Also true for a modulation that names a track the scene lacks; callers then get a null track
    // and must cope with it.
    return !liveSourceOf(scene, modulation).has_value();
}

bool followsTracks(const Scene& scene) {
    return std::any_of(scene.mappings.begin(), scene.mappings.end(), [&](const QuadMappingPtr& layer) {
        return std::any_of(layer->modulations.begin(), layer->modulations.end(),
                           [&](const Modulation& m) { return followsFile(scene, m); });
    });
}

std::vector<QString> followedAudioPaths(const Scene& scene) {
    std::vector<QString> paths;
    for (const QuadMappingPtr& layer : scene.mappings) {
        for (const Modulation& modulation : layer->modulations) {
            if (!followsFile(scene, modulation)) continue;
            // The fallback is never used here, since a modulation without a track counts as live
            // and was skipped above.
            const AudioTrackPtr track = scene.audioTrackById(modulation.track.value_or(QString()));
            if (!track) continue;
            for (const AudioClipPtr& clip : track->clips)
                if (std::find(paths.begin(), paths.end(), clip->path) == paths.end()) paths.push_back(clip->path);
        }
    }
    return paths;
}

double trackSignalAt(const AudioTrack& track, AudioSource band, const TrackSignalsLookup& lookup, double t) {
    if (track.muted || !std::isfinite(t)) return 0;
    double result = 0;
    for (const AudioClipPtr& clip : track.clips) {
        const double start = toMs(clip->start);
        const double end = start + toMs(clip->length);
        // The clip covers start up to but not including end, so two clips laid end to end never
        // both sound at the joint.
        if (t < start || t >= end) continue;
        const double d = t - start;
        const double fadeIn = toMs(clip->fadeIn);
        const double fadeOut = toMs(clip->fadeOut);
        // For a clip from 1000 to 5000 ms with a 500 ms fade-in and a 1000 ms fade-out, t = 1250
        // gives 250 / 500 = 0.5 and t = 4500 gives 500 / 1000 = 0.5. Where the two fades overlap,
        // the smaller ramp wins.
        double ramp = fadeIn > 0 && d < fadeIn ? d / fadeIn : 1;
        if (fadeOut > 0 && end - t < fadeOut) ramp = std::min(ramp, (end - t) / fadeOut);
        if (ramp <= 0) continue;
        const TrackSignalsPtr reading = lookup(clip->path);
        if (!reading) continue;
        // Overlapping clips are not summed; the loudest one counts. The place in the file is the
        // trim plus the time since the clip began.
        result = std::max(result, reading->at(toMs(clip->trimStart) + d)[band] * ramp);
    }
    return result;
}

double trackEnvelopeAt(const Modulation& modulation, const AudioTrack* track, const TrackSignalsLookup& lookup,
                       double t) {
    if (!track || !std::isfinite(t)) return 0;
    // An attack of 20 ms and a release of 300 ms give a window of 1500 ms.
    const double window = std::clamp(5.0 * std::max(modulation.attackMs, modulation.releaseMs), 10.0, 8000.0);
    // Starting on a multiple of 10 gives nearby times the same sample points, so their envelopes
    // agree. With t = 1234 and a window of 1500, -266 is floored to -270; 150 full steps reach
    // 1230.
    double s = std::floor((t - window) / 10) * 10;
    double r = 0;
    // Bounded as well as by s < t: far from zero, adding 10 ms may no longer move s.
    for (int step = 0; step < maxEnvelopeSteps && s < t; ++step) {
        // The last step is shortened to land exactly on t, 4 ms in the example above. The level is
        // read at the end of each step.
        const double d = std::min(t - s, 10.0);
        s += d;
        const double band = trackSignalAt(*track, modulation.source, lookup, s);
        r = envelopeStep(r, std::clamp(band, 0.0, 1.0), modulation.attackMs, modulation.releaseMs, d);
    }
    return r;
}

QHash<QString, double> trackEnvelopes(const Scene& scene, Duration t, const TrackSignalsLookup& lookup) {
    QHash<QString, double> envelopes;
    for (const QuadMappingPtr& layer : scene.mappings) {
        for (const Modulation& modulation : layer->modulations) {
            if (!modulation.enabled || !followsFile(scene, modulation)) continue;
            const AudioTrackPtr track = scene.audioTrackById(modulation.track.value_or(QString()));
            // Ids are expected to be unique: a second modulation with the same id would replace
            // the first one's value.
            envelopes.insert(modulation.id, trackEnvelopeAt(modulation, track.get(), lookup, toMs(t)));
        }
    }
    return envelopes;
}

Scene::Ptr bakeTrackModulations(const Scene& scene, Duration step, const TrackSignalsLookup& lookup) {
    const bool anyModulation = std::any_of(scene.mappings.begin(), scene.mappings.end(),
                                           [](const QuadMappingPtr& layer) { return !layer->modulations.empty(); });
    if (!anyModulation || step <= Duration(0)) return scene.self();

    // Samples at 0, step, 2 × step ... up to the first one past the end, checked before any is taken.
    const qint64 count = std::max(scene.timelineLength(), Duration(0)) / step + 2;
    // The limit matters only if something would really be sampled, so a very long scene whose
    // modulations are all live or disabled still passes.
    if (count > maxBakeSamples && std::any_of(scene.mappings.begin(), scene.mappings.end(), [&](const QuadMappingPtr& layer) {
            return std::any_of(layer->modulations.begin(), layer->modulations.end(),
                               [&](const Modulation& m) { return sampled(scene, m, *layer); });
        }))
        throw std::length_error(QStringLiteral("[model] modulações: %1 amostras por propriedade passam do limite de %2; "
                                               "use um passo maior")
                                    .arg(count)
                                    .arg(maxBakeSamples)
                                    .toStdString());

    std::vector<QuadMappingPtr> layers;
    layers.reserve(scene.mappings.size());
    for (const QuadMappingPtr& layer : scene.mappings) {
        if (layer->modulations.empty()) {
            layers.push_back(layer);
            continue;
        }
        // These pointers refer into the layer's own list, which stays unchanged while they are in
        // use. Props gathers each property once, however many modulations share it.
        std::vector<const Modulation*> candidates;
        std::vector<AnimProp> props;
        for (const Modulation& modulation : layer->modulations) {
            if (!sampled(scene, modulation, *layer)) continue;
            candidates.push_back(&modulation);
            if (std::find(props.begin(), props.end(), modulation.prop) == props.end()) props.push_back(modulation.prop);
        }
        // Keyframes of the sampled properties are dropped, because the samples below already
        // contain their effect; keeping both would leave two curves for one property.
        std::vector<Keyframe> keyframes;
        for (const Keyframe& k : layer->keyframes)
            if (std::find(props.begin(), props.end(), k.prop) == props.end()) keyframes.push_back(k);
        for (const AnimProp& prop : props) {
            std::vector<Keyframe> samples;
            samples.reserve(static_cast<std::size_t>(count));
            for (qint64 i = 0; i < count; ++i) {
                const Duration t = step * i;
                // Starts from the authored curve, or the layer's base value where there is none,
                // and then passes through the property's modulations in list order, each working
                // on the result of the one before.
                double value = animatedValue(layer->keyframes, prop, t).value_or(layer->baseValue(prop));
                for (const Modulation* candidate : candidates) {
                    if (!(candidate->prop == prop)) continue;
                    const AudioTrackPtr track = scene.audioTrackById(candidate->track.value_or(QString()));
                    const double envelope = trackEnvelopeAt(*candidate, track.get(), lookup, toMs(t));
                    const double next = modulatedValue(*candidate, value, envelope);
                    // A value that overflows would not survive the document; that modulation passes.
                    if (std::isfinite(next)) value = next;
                }
                samples.push_back(Keyframe{.prop = prop, .time = t, .value = value});
            }
            const std::vector<Keyframe> kept = thinned(samples);
            keyframes.insert(keyframes.end(), kept.begin(), kept.end());
        }
        // The list is emptied even if nothing was sampled, so live and disabled modulations vanish
        // without leaving keyframes.
        layers.push_back(layer->copyWith({.keyframes = std::move(keyframes), .modulations = std::vector<Modulation>{}}));
    }
    return scene.copyWith({.mappings = std::move(layers)});
}

}  // namespace brivon
