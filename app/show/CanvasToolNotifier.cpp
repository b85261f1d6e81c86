/*
 * Switches the canvas tool, clearing the draft before the new tool is set; repeats change nothing.
 */
#include "CanvasToolNotifier.h"

#include "DraftNotifier.h"

namespace brivon {

const state::NotifierProvider<CanvasToolNotifier> canvasToolProvider{"canvasTool"};

void CanvasToolNotifier::set(CanvasTool tool) {
    if (tool == state()) return;
    ref().notifier(draftProvider).clear();
    setState(tool);
}

}  // namespace brivon
