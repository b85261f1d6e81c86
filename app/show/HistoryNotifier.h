#pragma once

#include "state/Notifier.h"

namespace brivon {

class SceneNotifier;

// Whether the scene controller can step back or forward.
struct History {
    bool canRedo = false;
    bool canUndo = false;

    bool operator==(const History&) const = default;
};

// Written only by the scene controller.
class HistoryNotifier : public state::Notifier<History> {
protected:
    History build(state::Ref&) override { return {}; }

private:
    friend class SceneNotifier;
    void set(History history) { setState(history); }
};

extern const state::NotifierProvider<HistoryNotifier> historyProvider;

}  // namespace brivon
