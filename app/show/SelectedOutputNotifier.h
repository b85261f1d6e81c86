#pragma once

#include "state/Notifier.h"

#include <QString>

namespace brivon {

// The id of the output being edited; "out-1" at first. It may name an output the scene no longer
// has: readers then fall back to the first output.
class SelectedOutputNotifier : public state::Notifier<QString> {
public:
    // Another output drops a selected layer that lies on a different output.
    void select(const QString& outputId);

protected:
    QString build(state::Ref&) override { return QStringLiteral("out-1"); }
};

extern const state::NotifierProvider<SelectedOutputNotifier> selectedOutputProvider;

}  // namespace brivon
