#pragma once

#include <QString>

namespace brivon {

// How an export makes its frames: the host draws them from the files (native), the timeline plays
// in real time and is captured (fast), or it is stepped and captured frame by frame (precise).
enum class ExportMode { native, fast, precise };

QString exportModeName(ExportMode mode);

}  // namespace brivon
