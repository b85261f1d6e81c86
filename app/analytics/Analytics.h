#pragma once

#include "UsageRecorder.h"
#include "platform/Clock.h"
#include "state/Chain.h"
#include "state/Provider.h"

#include <QFuture>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace brivon {

class AppLifecycle;
enum class LifecycleState;

// The app's usage statistics, one per UI engine: named events with a few properties and
// foreground sessions with the time spent in each area, kept in "analytics_queue.json" and sent
// to the product API's "/api/v1/stats" every 120 s and whenever the app leaves the foreground,
// in batches of 500, with the signed-in user's bearer token. Every event and area change also
// reaches the platform's statistics through the hooks. UI thread only.
class Analytics {
public:
    static inline const QString queueFileName = QStringLiteral("analytics_queue.json");

    // The product API's bearer token, or none when signed out; it may need a refresh first.
    using TokenSource = std::function<QFuture<std::optional<QString>>()>;
    // The description of the device attached to a session; empty when it cannot be had.
    using DeviceSource = std::function<QFuture<QVariantMap>()>;

    // Sends nothing: no product API and no life cycle (tests that only count events).
    Analytics();
    Analytics(Clock clock, QUrl apiBase, std::shared_ptr<AppLifecycle> lifecycle);
    virtual ~Analytics();
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    bool isEnabled() const { return enabled_; }
    // Disabling forgets every queued event and session and saves the empty queue; enabling opens
    // a session when none is current. The onEnabledChanged hook hears the flag either way.
    QFuture<void> setEnabled(bool enabled);
    void setOnEnabledChanged(std::function<void(bool)> hook) { onEnabledChanged_ = std::move(hook); }
    // Hooks that receive every recorded event and every change of the current area.
    void setOnEvent(std::function<void(const QString&, const QVariantMap&)> hook) { onEvent_ = std::move(hook); }
    void setOnScreen(std::function<void(const QString&)> hook) { onScreen_ = std::move(hook); }

    void setTokenSource(TokenSource source) { tokenSource_ = std::move(source); }
    void setDeviceSource(DeviceSource source) { deviceSource_ = std::move(source); }

    // Runs once; with a folder the queue is kept in it and read back first.
    virtual QFuture<void> start(const std::optional<QString>& folder);
    bool isStarted() const { return started_; }

    // A dotted lower-case event name with optional properties; never fails toward the caller.
    virtual void track(const QString& name, const QVariantMap& properties = {});
    // Notes an output display by its label ("1920x1080 Name"); never fails toward the caller.
    virtual void display(const QString& label);
    // The time so far counts for the area being left.
    void setArea(const QString& area);
    const QString& area() const { return recorder_.place(); }

    // Records "<area>.open", runs the action in that area and goes back to the area before,
    // also when the action fails.
    template <class T>
    QFuture<T> screen(const QString& area, const std::function<QFuture<T>()>& action);

    // Uploads what is queued; at most one runs at a time.
    QFuture<void> flush();
    void resumed();
    void paused();

    const UsageRecorder& recorder() const { return recorder_; }

private:
    QDateTime now() const { return clock_(); }
    void save() const;
    void load();
    void onLifecycle(LifecycleState state);
    QFuture<void> cacheDevice();
    QFuture<void> sendBatches(const QString& token);
    QFuture<bool> send(const QString& token, const UsageRecorder::Batch& batch);
    QJsonObject deviceWithDisplays() const;

    Clock clock_;
    QUrl apiBase_;
    std::shared_ptr<AppLifecycle> lifecycle_;
    bool enabled_ = true;
    bool started_ = false;
    bool flushing_ = false;
    UsageRecorder recorder_{QStringLiteral("areaMs"), QStringLiteral("home")};
    std::optional<QJsonObject> device_;
    QStringList displays_;
    std::optional<QString> queueFile_;
    TokenSource tokenSource_;
    DeviceSource deviceSource_;
    std::function<void(bool)> onEnabledChanged_;
    std::function<void(const QString&, const QVariantMap&)> onEvent_;
    std::function<void(const QString&)> onScreen_;
    QTimer timer_;
    // Owns every continuation, so that none outlives the service.
    QObject context_;
};

template <class T>
QFuture<T> Analytics::screen(const QString& area, const std::function<QFuture<T>()>& action) {
    const QString before = recorder_.place();
    track(area + QStringLiteral(".open"));
    setArea(area);
    QFuture<T> running;
    try {
        running = action();
    } catch (...) {
        setArea(before);
        throw;
    }
    return state::then(running, &context_, [this, before](QFuture<T> done) {
        setArea(before);
        if constexpr (std::is_void_v<T>)
            done.waitForFinished();
        else
            return done.result();
    });
}

extern const state::Provider<std::shared_ptr<Analytics>> analyticsProvider;

}  // namespace brivon
