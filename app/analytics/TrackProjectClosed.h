#pragma once

#include "model/Scene.h"

#include <QString>

#include <chrono>

namespace brivon {

class Analytics;

// "project.close" with the summary of the scene that was edited: how it was opened ("editor",
// "simple" or "simple_editor"), its lengths, the editing time and what it holds.
void trackProjectClosed(Analytics& analytics, const Scene& scene, std::chrono::milliseconds editing, const QString& via);

}  // namespace brivon
