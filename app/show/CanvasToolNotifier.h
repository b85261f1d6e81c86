#pragma once

#include "CanvasTool.h"
#include "state/Notifier.h"

namespace brivon {

// The canvas's current tool; select at first. Every tool change goes through set.
class CanvasToolNotifier : public state::Notifier<CanvasTool> {
public:
    // Another tool first drops the drawing in progress; the current tool again keeps it.
    void set(CanvasTool tool);

protected:
    CanvasTool build(state::Ref&) override { return CanvasTool::select; }
};

extern const state::NotifierProvider<CanvasToolNotifier> canvasToolProvider;

}  // namespace brivon
