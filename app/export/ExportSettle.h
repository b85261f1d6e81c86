#pragma once

#include <QFuture>

#include <functional>
#include <memory>

namespace brivon {

class ExportSurface;
class VideoPool;

namespace state {
class Container;
}

// Finishes once the export surface shows the picture for the playhead: after a drawn frame that
// left out no picture still loading (images and library items: it waits for them however long
// they take, a file that cannot be read being the grey of unreadable media); when the output
// state asks for video positions, once every opened player of those videos has ended its seek
// and shows the picture of its position (looking every 8 ms; after 2 s it goes on with what
// shows and says so in the log), and after one more drawn frame. It finishes at once, whatever
// shows, when `stop` says so (the export was cancelled).
QFuture<void> settleExportSurface(const std::shared_ptr<ExportSurface>& surface, state::Container& container,
                                  std::function<bool()> stop = {});

}  // namespace brivon
