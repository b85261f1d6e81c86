#include "SceneIds.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace brivon {

namespace {

// The ids of one pool: every id the scene holds, so a new one never takes an id a later record
// still has, and those handed out so far.
class IdPool {
public:
    explicit IdPool(QStringList* renamed) : renamed_(renamed) {}

    void reserve(const QString& id) { all_.insert(id); }

    // The id the record keeps, or its new one.
    QString claim(const QString& id) {
        if (!seen_.contains(id)) {
            seen_.insert(id);
            return id;
        }
        qsizetype digits = id.size();
        while (digits > 0 && id.at(digits - 1).isDigit()) --digits;
        const QString stem = digits < id.size() ? id.left(digits) : id + QLatin1Char('-');
        QString fresh;
        for (qint64 n = 1;; ++n) {
            fresh = stem + QString::number(n);
            if (!all_.contains(fresh)) break;
        }
        all_.insert(fresh);
        seen_.insert(fresh);
        renamed_->append(id + QStringLiteral(" → ") + fresh);
        return fresh;
    }

private:
    QSet<QString> all_;
    QSet<QString> seen_;
    QStringList* renamed_;
};

template <class Record>
std::shared_ptr<const Record> renamedTo(const std::shared_ptr<const Record>& record, const QString& id) {
    if (record->id == id) return record;
    Record copy = *record;
    copy.id = id;
    return Record::make(std::move(copy));
}

template <class Record>
std::vector<std::shared_ptr<const Record>> claimAll(const std::vector<std::shared_ptr<const Record>>& records, IdPool& pool) {
    std::vector<std::shared_ptr<const Record>> out;
    out.reserve(records.size());
    for (const auto& record : records) out.push_back(renamedTo(record, pool.claim(record->id)));
    return out;
}

}  // namespace

SceneIdRepair withUniqueIds(const ScenePtr& scene) {
    QStringList renamed;
    IdPool outputs(&renamed), groups(&renamed), rows(&renamed), clips(&renamed), audioClips(&renamed),
        markers(&renamed), modulations(&renamed);
    for (const OutputDefPtr& output : scene->outputs) outputs.reserve(output->id);
    for (const LayerGroupPtr& group : scene->groups) groups.reserve(group->id);
    for (const QuadMappingPtr& layer : scene->mappings) {
        rows.reserve(layer->id);
        for (const ClipPtr& clip : layer->clips) clips.reserve(clip->id);
        for (const Modulation& modulation : layer->modulations) modulations.reserve(modulation.id);
    }
    for (const AudioTrackPtr& track : scene->audioTracks) {
        rows.reserve(track->id);
        for (const AudioClipPtr& clip : track->clips) audioClips.reserve(clip->id);
    }
    for (const MarkerPtr& marker : scene->markers) markers.reserve(marker->id);

    std::vector<OutputDefPtr> newOutputs = claimAll(scene->outputs, outputs);
    std::vector<LayerGroupPtr> newGroups = claimAll(scene->groups, groups);
    std::vector<QuadMappingPtr> layers;
    layers.reserve(scene->mappings.size());
    for (const QuadMappingPtr& layer : scene->mappings) {
        const QString id = rows.claim(layer->id);
        std::vector<ClipPtr> layerClips = claimAll(layer->clips, clips);
        std::vector<Modulation> layerModulations = layer->modulations;
        for (Modulation& modulation : layerModulations) modulation.id = modulations.claim(modulation.id);
        const bool same = id == layer->id && layerClips == layer->clips &&
                          std::equal(layerModulations.begin(), layerModulations.end(), layer->modulations.begin(),
                                     [](const Modulation& a, const Modulation& b) { return a.id == b.id; });
        if (same) {
            layers.push_back(layer);
            continue;
        }
        QuadMapping copy = *layer;
        copy.id = id;
        copy.clips = std::move(layerClips);
        copy.modulations = std::move(layerModulations);
        layers.push_back(QuadMapping::make(std::move(copy)));
    }
    std::vector<AudioTrackPtr> tracks;
    tracks.reserve(scene->audioTracks.size());
    for (const AudioTrackPtr& track : scene->audioTracks) {
        const QString id = rows.claim(track->id);
        std::vector<AudioClipPtr> trackClips = claimAll(track->clips, audioClips);
        if (id == track->id && trackClips == track->clips) {
            tracks.push_back(track);
            continue;
        }
        AudioTrack copy = *track;
        copy.id = id;
        copy.clips = std::move(trackClips);
        tracks.push_back(AudioTrack::make(std::move(copy)));
    }
    std::vector<MarkerPtr> newMarkers = claimAll(scene->markers, markers);

    if (renamed.isEmpty()) return {scene, {}};
    return {scene->copyWith({.outputs = std::move(newOutputs),
                             .mappings = std::move(layers),
                             .groups = std::move(newGroups),
                             .audioTracks = std::move(tracks),
                             .markers = std::move(newMarkers)}),
            renamed};
}

}  // namespace brivon
