#pragma once

#include "state/Notifier.h"

namespace brivon {

// True while a video export runs; the export dialog sets it directly.
class ExportingNotifier : public state::ValueNotifier<bool> {
public:
    ExportingNotifier() : state::ValueNotifier<bool>(false) {}
};

extern const state::NotifierProvider<ExportingNotifier> exportingProvider;

}  // namespace brivon
