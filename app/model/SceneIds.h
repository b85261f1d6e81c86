#pragma once

#include "Scene.h"

#include <QString>
#include <QStringList>

namespace brivon {

// Makes the ids of a scene unique, the same way on every machine: records are read in scene order
// (outputs; groups; layers then audio tracks; layer clips; audio clips; markers; modulations,
// layer by layer), the first record with an id keeps it and a later one takes the lowest free
// number of its kind word: the id without its trailing digits ("cor-7" → "cor-1"), or the id
// and "-" when it ends in none ("a" → "a-1"). Layers and audio tracks share one pool because
// the timeline's rows are looked up by id. A layer clip and an audio clip may share an id (the
// timeline's commands take the layer clip first). References (a layer's output and group, a
// modulation's track) stay on the first record.
struct SceneIdRepair {
    // The very scene given when no id repeats.
    ScenePtr scene;
    // "old → new", one entry per renamed record.
    QStringList renamed;
};

SceneIdRepair withUniqueIds(const ScenePtr& scene);

}  // namespace brivon
