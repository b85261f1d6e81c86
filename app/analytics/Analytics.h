#pragma once

#include "state/Provider.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace brivon {

// The app's usage-analytics service, one per UI engine. It keeps the user's on/off choice and
// tells the platform analytics through onEnabledChanged. Events are not queued or uploaded yet:
// track records nothing.
class Analytics {
public:
    virtual ~Analytics() = default;

    bool isEnabled() const { return enabled_; }
    // Stores the flag and calls the onEnabledChanged hook when one is set.
    void setEnabled(bool enabled);
    void setOnEnabledChanged(std::function<void(bool)> hook) { onEnabledChanged_ = std::move(hook); }

    // A dotted lower-case event name with optional properties; never fails toward the caller.
    virtual void track(const QString& name, const QVariantMap& properties = {});

private:
    bool enabled_ = true;
    std::function<void(bool)> onEnabledChanged_;
};

extern const state::Provider<std::shared_ptr<Analytics>> analyticsProvider;

}  // namespace brivon
