#pragma once

#include <QFuture>

#include <memory>

namespace brivon {

class ExportSurface;
class VideoPool;

namespace state {
class Container;
}

// Finishes once the export surface shows the picture for the playhead: after its next drawn
// frame; when the output state asks for video positions, once every opened player of those
// videos has ended its seek and shows the picture of its position (looking every 8 ms; after 2 s
// it goes on with what shows and says so in the log), and after one more drawn frame.
QFuture<void> settleExportSurface(const std::shared_ptr<ExportSurface>& surface, state::Container& container);

}  // namespace brivon
