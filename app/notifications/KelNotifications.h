#pragma once

#include "InboxItem.h"
#include "NotificationAction.h"
#include "NotificationApis.h"
#include "NotificationPreferences.h"
#include "PushPlatform.h"
#include "platform/Clock.h"
#include "state/Provider.h"

#include <QFuture>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace brivon {

class AppLifecycle;
class KelAuth;
class PreferenceStore;
enum class LifecycleState;

// The signed-in user's notifications: the inbox (items loaded so far, unread count, next page)
// with the first 100 items cached per user, this installation registered as one of the user's
// devices with a ping every 300 s, read and delete applied at once and queued per user while the
// network fails, the user's notification preferences, and push events turned into actions.
// `changed` follows every change of the inbox. UI thread only.
class KelNotifications : public QObject {
    Q_OBJECT

public:
    static constexpr int cachedItems = 100;
    static constexpr int pingIntervalMs = 300'000;
    static constexpr qint64 maxPingSeconds = 3600;
    using Channels = std::map<QString, std::vector<std::pair<NotificationChannel, bool>>>;

    KelNotifications(std::shared_ptr<KelAuth> auth, std::optional<QString> appVersion,
                     std::shared_ptr<PreferenceStore> preferences, Clock clock, std::shared_ptr<AppLifecycle> lifecycle,
                     std::shared_ptr<PushPlatform> push);
    ~KelNotifications() override;

    const std::vector<InboxItem>& items() const { return items_; }
    int unread() const { return unread_; }
    const std::optional<QDateTime>& nextBefore() const { return nextBefore_; }
    bool isRegistered() const { return registered_; }
    const std::optional<QString>& installationId() const { return installationId_; }
    const std::optional<PushToken>& pushToken() const { return pushToken_; }
    bool isSignedIn() const;

    void setOnAction(std::function<void(const NotificationAction&)> callback) { onAction_ = std::move(callback); }

    // Runs once.
    QFuture<void> start();
    // When signed in: sends the queued changes, then loads the first page in place of the list.
    QFuture<void> refresh();
    // Appends the next page, when there is one and none is loading.
    QFuture<void> loadMore();
    QFuture<void> markRead(const QStringList& ids);
    QFuture<void> markAllRead();
    QFuture<void> remove(const QStringList& ids);
    // Marks an unread item read, then reports it to onAction.
    QFuture<void> open(const InboxItem& item);
    QFuture<NotificationPreferences> preferences(const QString& lang) const;
    QFuture<NotificationPreferences> updatePreferences(std::optional<bool> marketing,
                                                       const std::optional<Channels>& channels = std::nullopt,
                                                       const std::optional<QString>& lang = std::nullopt) const;
    // Stops listening to the sign-in, the life cycle and the push channel, and the ping timer.
    void dispose();

    // One registration at a time; asked for while one runs, exactly one more follows.
    QFuture<void> registerDevice();
    QFuture<void> ping();
    void resumed();
    void paused();

    // Keys of the preference store.
    QString installationKey() const;
    QString cacheKey() const;
    QString pendingKey() const;

signals:
    void changed();

private:
    QDateTime now() const { return clock_(); }
    QString userKey() const;
    QString readInstallationId();
    void loadCache();
    QFuture<void> safely(QFuture<void> operation);
    QFuture<void> onAuthChanged();
    QFuture<void> registerRound();
    QFuture<void> registrationAttempt();
    QFuture<void> beforeSignOut();
    void onPushToken(const PushToken& token);
    void onLifecycle(LifecycleState state);
    void schedulePing();
    void announce();
    QFuture<void> change(const QString& action, const QStringList& ids, bool all);
    void enqueue(const QString& action, const QStringList& ids, bool all);
    QStringList pending() const;
    QFuture<void> flushPending();
    QFuture<void> sendPending(QStringList entries, int next);
    void dispatch(const PushMessage& message, NotificationSource source);

    std::shared_ptr<KelAuth> auth_;
    std::optional<QString> appVersion_;
    std::shared_ptr<PreferenceStore> preferences_;
    Clock clock_;
    std::shared_ptr<AppLifecycle> lifecycle_;
    std::shared_ptr<PushPlatform> push_;
    NotificationApis apis_;

    std::vector<InboxItem> items_;
    int unread_ = 0;
    std::optional<QDateTime> nextBefore_;
    std::function<void(const NotificationAction&)> onAction_;
    std::optional<PushToken> pushToken_;
    std::optional<QString> installationId_;
    bool started_ = false;
    bool registered_ = false;
    bool loadingMore_ = false;
    std::optional<QDateTime> foregroundSince_;
    QTimer pingTimer_;
    std::optional<QFuture<void>> registration_;
    bool registerAgain_ = false;
    QList<QMetaObject::Connection> connections_;
};

// One per engine, with the engine's sign-in and the app version; disposed with the holder.
extern const state::Provider<std::shared_ptr<KelNotifications>> kelNotificationsProvider;

}  // namespace brivon
