#pragma once

#include "state/Notifier.h"

namespace brivon {

class CurrentProjectNotifier;

// True from a change of the open project until the save that covers it has been written.
class SaveStateNotifier : public state::Notifier<bool> {
protected:
    bool build(state::Ref&) override { return false; }

private:
    friend class CurrentProjectNotifier;
    void set(bool pending) { setState(pending); }
};

extern const state::NotifierProvider<SaveStateNotifier> saveStateProvider;

}  // namespace brivon
