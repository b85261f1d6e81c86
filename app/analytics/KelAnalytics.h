#pragma once

#include "UsageRecorder.h"
#include "platform/Clock.h"
#include "state/Provider.h"

#include <QFuture>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

namespace brivon {

class AppLifecycle;
class KelAuth;
class PreferenceStore;
enum class LifecycleState;

// The platform's usage statistics, sent to the identity service's insights API for the signed-in
// user through the platform sign-in's client. Like the app's statistics, but event and screen
// names are checked, at most 20 properties are kept, foreground time counts per screen, the queue
// and the on/off switch live in the preferences, and failed uploads back off from 120 s,
// doubling up to 1800 s. UI thread only.
class KelAnalytics {
public:
    static inline const QString enabledKey = QStringLiteral("kel_analytics.enabled");
    static inline const QString queueKey = QStringLiteral("kel_analytics.queue");
    static constexpr int maxProperties = 20;
    static constexpr std::chrono::seconds firstBackoff{120};
    static constexpr std::chrono::seconds maxBackoff{1800};

    KelAnalytics(std::shared_ptr<KelAuth> auth, std::optional<QString> appVersion,
                 std::shared_ptr<PreferenceStore> preferences, Clock clock, std::shared_ptr<AppLifecycle> lifecycle,
                 std::optional<QString> appBuild = std::nullopt);
    ~KelAnalytics();
    KelAnalytics(const KelAnalytics&) = delete;
    KelAnalytics& operator=(const KelAnalytics&) = delete;

    // Dropped unless the name is one to four dot-separated words of [a-z0-9_], 64 characters at most.
    void logEvent(const QString& name, const QVariantMap& properties = {});
    // A leading "/" is dropped; a name outside [A-Za-z0-9_./:-]{1,64} is ignored. A new screen
    // logs "screen.view".
    void screen(const QString& name);
    // Stored in the preferences; disabling forgets the queue.
    QFuture<void> setEnabled(bool enabled);
    // Runs once.
    QFuture<void> start();
    // Uploads what is queued, unless a back-off is being waited out.
    QFuture<void> flush();
    // Stops the timer and the life cycle; started becomes false.
    void dispose();
    // The stored switch; true when absent or unreadable.
    bool storedEnabled() const { return storedEnabledIn(*preferences_); }
    static bool storedEnabledIn(const PreferenceStore& preferences);

    void resumed();
    void paused();

    static bool isValidEventName(const QString& name);
    // The screen a name stands for, or none when it is refused.
    static std::optional<QString> screenName(const QString& name);

    bool isEnabled() const { return enabled_; }
    std::chrono::seconds backoff() const { return backoff_; }
    std::optional<QDateTime> nextAttempt() const { return nextAttempt_; }
    const UsageRecorder& recorder() const { return recorder_; }

private:
    QDateTime now() const { return clock_(); }
    void save() const;
    void load();
    void onLifecycle(LifecycleState state);
    QJsonObject deviceInfo() const;
    QFuture<void> sendBatches();
    QFuture<bool> send(const UsageRecorder::Batch& batch);
    void failed();

    std::shared_ptr<KelAuth> auth_;
    std::optional<QString> appVersion_;
    std::optional<QString> appBuild_;
    std::shared_ptr<PreferenceStore> preferences_;
    Clock clock_;
    std::shared_ptr<AppLifecycle> lifecycle_;
    bool enabled_ = true;
    bool started_ = false;
    bool flushing_ = false;
    UsageRecorder recorder_{QStringLiteral("screenMs"), QStringLiteral("app")};
    std::chrono::seconds backoff_{0};
    std::optional<QDateTime> nextAttempt_;
    std::optional<QJsonObject> device_;
    QTimer timer_;
    // Owns every continuation and connection, so that none outlives the service.
    std::unique_ptr<QObject> context_;
};

// One per engine, with the engine's sign-in and the app version; disposed with the holder.
extern const state::Provider<std::shared_ptr<KelAnalytics>> kelAnalyticsProvider;

}  // namespace brivon
