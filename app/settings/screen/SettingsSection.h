#pragma once

#include "state/Container.h"
#include "state/Subscription.h"

#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace brivon {

// A block of the settings screen drawn from state holders: it builds its lines again whenever
// one of the holders it follows changes, and when the language changes.
class SettingsSection : public QWidget {
    Q_OBJECT

public:
    SettingsSection(state::Container& container, QWidget* parent);

    // Builds the lines now (and again on every change of what the section follows).
    void rebuild();

protected:
    // Adds the section's lines to the emptied column.
    virtual void build(QVBoxLayout& column) = 0;
    template <class P>
    void follow(const P& provider) {
        subscriptions_.push_back(container_.listen(provider, [this](const auto&) { scheduleRebuild(); },
                                                   [this](std::exception_ptr) { scheduleRebuild(); }));
    }
    // Follows a service object's change signal the same way.
    template <class O, class S>
    void followSignal(O* object, S signal) {
        if (object) connect(object, signal, this, &SettingsSection::scheduleRebuild);
    }
    // Rebuilds once the current event has ended (a line may be the sender of the change).
    void scheduleRebuild();
    // Runs a setter of the settings. When the preferences cannot be written the change holds and
    // the store keeps trying to write it; the screen says so once (again only after everything
    // waiting has been written).
    void writeSetting(const std::function<void()>& setter);

    state::Container& container_;

private:
    QVBoxLayout* column_;
    std::vector<state::Subscription> subscriptions_;
    bool pending_ = false;
};

}  // namespace brivon
