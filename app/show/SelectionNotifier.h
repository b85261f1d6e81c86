#pragma once

#include "state/Notifier.h"

#include <QString>

#include <optional>

namespace brivon {

// The selected layer or group, by id; none at first.
class SelectionNotifier : public state::Notifier<std::optional<QString>> {
public:
    // A different selection also drops the selected timeline clip.
    void select(const std::optional<QString>& id);

protected:
    std::optional<QString> build(state::Ref&) override { return std::nullopt; }
};

extern const state::NotifierProvider<SelectionNotifier> selectionProvider;

}  // namespace brivon
