#pragma once

#include "state/Subscription.h"

#include <QMetaObject>
#include <QWidget>

#include <vector>

namespace brivon {

class LiveBigButton;
class LivePreview;
class WizardStepIntro;

namespace state {
class Container;
}

// Step 5: a live preview of what the outputs show, with PLAY/PAUSE and BLACKOUT. It follows the
// playback and output-mode holders and changes them through their writers.
class WizardProjectStep : public QWidget {
    Q_OBJECT

public:
    WizardProjectStep(state::Container& container, QWidget* parent = nullptr);
    ~WizardProjectStep() override;

    // The text follows whether any output is connected.
    void refresh(bool connected);

private:
    void refreshButtons();

    state::Container& container_;
    WizardStepIntro* intro_;
    LivePreview* preview_;
    LiveBigButton* play_;
    LiveBigButton* blackout_;
    std::vector<state::Subscription> subscriptions_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace brivon
