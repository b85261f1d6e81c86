#pragma once

#include <QFuture>

#include <functional>
#include <memory>

namespace brivon {

class ExportSurface;

namespace state {
class Container;
}

// Finishes once the export surface shows the picture for the playhead: after a drawn frame that
// left out no picture still loading (images and library items: it waits for them however long
// they take, a file that cannot be read being the grey of unreadable media); when the surface's
// state asks for video positions, once the player of every video a visible layer shows stands at
// its position and shows that position's picture, and after one more drawn frame that still
// shows them. An export is not real time: no wall-clock bound makes it take another picture. It
// fails with a UserError (VideoPictureMissing, the video's media path) when a picture cannot come:
// its video did not open, its player failed, or the players it waits for made no progress for
// 30 s on the editor's clock. It finishes at once, whatever shows, when `stop` says so (the export
// was cancelled).
QFuture<void> settleExportSurface(const std::shared_ptr<ExportSurface>& surface, state::Container& container,
                                  std::function<bool()> stop = {});

}  // namespace brivon
