#pragma once

#include "ViewSettings.h"
#include "state/Notifier.h"

namespace brivon {

// Each toggle flips one field and answers the new settings.
class ViewSettingsNotifier : public state::Notifier<ViewSettings> {
public:
    ViewSettings toggleRulers();
    ViewSettings toggleGrid();
    ViewSettings toggleChecker();

protected:
    ViewSettings build(state::Ref&) override { return {}; }
};

extern const state::NotifierProvider<ViewSettingsNotifier> viewSettingsProvider;

}  // namespace brivon
