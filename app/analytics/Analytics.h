#pragma once

#include "state/Provider.h"

#include <QFuture>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace brivon {

// The app's usage-analytics service, one per UI engine. It keeps the user's on/off choice and
// tells the platform analytics through onEnabledChanged. Events are not queued or uploaded yet:
// track, screen and display record nothing, and start keeps no queue.
class Analytics {
public:
    // The product API's bearer token, or none when signed out; it may need a refresh first.
    using TokenSource = std::function<QFuture<std::optional<QString>>()>;
    // The description of the device attached to a session.
    using DeviceSource = std::function<QFuture<QVariantMap>()>;

    virtual ~Analytics() = default;

    bool isEnabled() const { return enabled_; }
    // Stores the flag and calls the onEnabledChanged hook when one is set.
    void setEnabled(bool enabled);
    void setOnEnabledChanged(std::function<void(bool)> hook) { onEnabledChanged_ = std::move(hook); }
    // Hooks that receive every recorded event and every change of the current screen area.
    void setOnEvent(std::function<void(const QString&, const QVariantMap&)> hook) { onEvent_ = std::move(hook); }
    void setOnScreen(std::function<void(const QString&)> hook) { onScreen_ = std::move(hook); }

    void setTokenSource(TokenSource source) { tokenSource_ = std::move(source); }
    void setDeviceSource(DeviceSource source) { deviceSource_ = std::move(source); }

    // Runs once; with a folder the event queue would be kept there.
    virtual QFuture<void> start(const std::optional<QString>& folder);
    bool isStarted() const { return started_; }

    // A dotted lower-case event name with optional properties; never fails toward the caller.
    virtual void track(const QString& name, const QVariantMap& properties = {});
    // Adds a display label to those used in the current period; never fails toward the caller.
    virtual void display(const QString& label);

private:
    bool enabled_ = true;
    bool started_ = false;
    std::function<void(bool)> onEnabledChanged_;
    std::function<void(const QString&, const QVariantMap&)> onEvent_;
    std::function<void(const QString&)> onScreen_;
    TokenSource tokenSource_;
    DeviceSource deviceSource_;
};

extern const state::Provider<std::shared_ptr<Analytics>> analyticsProvider;

}  // namespace brivon
