/*
 * Keeps the inbox in memory and in step with the server, the preference store and the push
 * platform. start() has to come first: it sets the installation id, without which registering and
 * pinging do nothing, and connects the sign-in and push events. A sign-in leads to registering and
 * then refreshing, and a refresh sends the queued changes before it loads the first page.
 * Refreshing, paging, marking and removing end in announce(), which signals, passes on the unread
 * count and writes the cache. Steps are chained with state::then; waiting on an already finished
 * future inside a step is there to rethrow its failure.
 */
#include "KelNotifications.h"

#include "analytics/KelAnalytics.h"
#include "analytics/RandomHexId.h"
#include "auth/KelAuth.h"
#include "auth/KelAuthException.h"
#include "platform/AppLifecycle.h"
#include "settings/PreferenceStore.h"
#include "platform/AppVersion.h"
#include "state/Chain.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>
#include <set>

namespace brivon {

const state::Provider<std::shared_ptr<KelNotifications>> kelNotificationsProvider{"kelNotifications", [](state::Ref& ref) {
    auto notifications = std::make_shared<KelNotifications>(
        ref.read(kelAuthProvider), ref.read(startupAppVersionProvider), ref.read(preferenceStoreProvider),
        ref.read(clockProvider), ref.read(appLifecycleProvider), ref.read(pushPlatformProvider));
    // The callback holds a shared pointer, so the object lives at least until the holder is
    // disposed. The destructor calls dispose() again, which is harmless because the list of
    // connections is empty by then.
    ref.onDispose([notifications] { notifications->dispose(); });
    return notifications;
}};

namespace {

QFuture<void> nothingToDo() {
    return QtFuture::makeReadyFuture();
}

}  // namespace

// The API client is built from the member auth_, since the parameter has been moved from. This
// relies on auth_ being declared before apis_ in the class, as members are initialised in
// declaration order.
KelNotifications::KelNotifications(std::shared_ptr<KelAuth> auth, std::optional<QString> appVersion,
                                   std::shared_ptr<PreferenceStore> preferences, Clock clock,
                                   std::shared_ptr<AppLifecycle> lifecycle, std::shared_ptr<PushPlatform> push)
    : auth_(std::move(auth)),
      appVersion_(std::move(appVersion)),
      preferences_(std::move(preferences)),
      clock_(std::move(clock)),
      lifecycle_(std::move(lifecycle)),
      push_(std::move(push)),
      apis_(auth_->authenticatedClient(), auth_->config().issuer) {
    pingTimer_.setInterval(pingIntervalMs);
    connect(&pingTimer_, &QTimer::timeout, this, [this] { safely(ping()); });
}

KelNotifications::~KelNotifications() {
    dispose();
}

bool KelNotifications::isSignedIn() const {
    return auth_->hasTokens();
}

// Without a user the keys end in "-", so they never fall on the bare client prefix.
QString KelNotifications::userKey() const {
    return auth_->user() ? auth_->user()->id() : QStringLiteral("-");
}

// Holds no user part: the id belongs to the installation and stays the same when another user
// signs in.
QString KelNotifications::installationKey() const {
    return QStringLiteral("kel_platform.installation.") + auth_->config().clientId;
}

// For client "app" and user "7" this gives "kel_platform.inbox.app.7", which keeps the cached
// lists of two users on one machine apart.
QString KelNotifications::cacheKey() const {
    return QStringLiteral("kel_platform.inbox.") + auth_->config().clientId + u'.' + userKey();
}

QString KelNotifications::pendingKey() const {
    return QStringLiteral("kel_platform.inbox_pending.") + auth_->config().clientId + u'.' + userKey();
}

// Reuses the stored id when there is one that is not empty, and otherwise makes and stores a new
// one. A failing store does not stop the start, because the caller keeps the returned id in
// installationId_ for the run.
QString KelNotifications::readInstallationId() {
    try {
        if (const auto stored = preferences_->text(installationKey()); stored && !stored->isEmpty()) return *stored;
    } catch (const PreferenceStoreError&) {
        // Made anew below.
    }
    const QString id = randomHexId();
    try {
        preferences_->setText(installationKey(), id);
    } catch (const PreferenceStoreError&) {
        // The store keeps it for this run and writes it with its next change; it logs the failure.
    }
    return id;
}

// Fills the list before the network is asked. It sends no signal itself; listeners hear of the
// inbox with the next announce().
void KelNotifications::loadCache() {
    try {
        const std::optional<QString> text = preferences_->text(cacheKey());
        if (!text) return;
        const QJsonObject cache = QJsonDocument::fromJson(text->toUtf8()).object();
        std::vector<InboxItem> items;
        for (const QJsonValue& item : cache.value(QStringLiteral("items")).toArray())
            items.push_back(InboxItem::fromJson(item.toObject()));
        // The list is built aside and moved in only when every item was readable, so a bad cache
        // never leaves half a list.
        items_ = std::move(items);
        unread_ = static_cast<int>(cache.value(QStringLiteral("unread")).toDouble());
    } catch (const std::exception&) {
        items_.clear();
    }
}

// For calls whose result nobody handles, and for chains that must go on after a failure. Only
// KelAuthException is logged and swallowed; any other exception still leaves through the returned
// future.
QFuture<void> KelNotifications::safely(QFuture<void> operation) {
    return state::then(operation, this, [](QFuture<void> finished) {
        try {
            finished.waitForFinished();
        } catch (const KelAuthException& error) {
            qDebug().noquote() << QStringLiteral("kel_platform notifications: ") + kelAuthErrorName(error.kind()) +
                                      u' ' + error.detail().value_or(QString());
        }
    });
}

QFuture<void> KelNotifications::start() {
    if (started_) return nothingToDo();
    // Set before any asynchronous work, so a second call during the start cannot connect the
    // signals twice.
    started_ = true;
    if (lifecycle_)
        connections_.append(connect(lifecycle_.get(), &AppLifecycle::changed, this,
                                    [this](LifecycleState state) { onLifecycle(state); }));
    // Has to precede the sign-in handling below, because registrationAttempt() gives up without an
    // id.
    installationId_ = readInstallationId();
    loadCache();
    auto prepared = state::then(push_->prepare(), this, [this](QFuture<void> finished) {
        finished.waitForFinished();
        connections_.append(connect(push_.get(), &PushPlatform::tokenReceived, this, &KelNotifications::onPushToken));
        connections_.append(connect(push_.get(), &PushPlatform::foregroundMessage, this, [this](const PushMessage& m) {
            // A message that arrives while the app is in front usually has a matching inbox entry,
            // so the list is loaded again; the action is reported without waiting for it.
            safely(refresh());
            dispatch(m, NotificationSource::foreground);
        }));
        connections_.append(connect(push_.get(), &PushPlatform::openedMessage, this,
                                    [this](const PushMessage& m) { dispatch(m, NotificationSource::pushTapped); }));
        connections_.append(connect(auth_.get(), &KelAuth::changed, this, [this] { safely(onAuthChanged()); }));
        // KelAuth is shared and may outlive this object, so the callback holds a guarded pointer
        // and does nothing once the object is gone.
        QPointer<KelNotifications> self(this);
        auth_->addBeforeSignOut([self] { return self ? self->beforeSignOut() : nothingToDo(); });
        return push_->initialMessage();
    });
    return state::then(prepared, this, [this](QFuture<std::optional<PushMessage>> initial) {
        const std::optional<PushMessage> message = initial.result();
        return state::then(push_->token(), this, [this, message](QFuture<std::optional<PushToken>> token) {
            // An empty answer leaves pushToken_ alone, so a token that came through tokenReceived
            // in the meantime is not wiped.
            if (const auto got = token.result()) pushToken_ = got;
            foregroundSince_ = now();
            schedulePing();
            return state::then(safely(onAuthChanged()), this, [this, message](QFuture<void> finished) {
                finished.waitForFinished();
                // The message that launched the app is handled last. By then registering and
                // refreshing have been tried, so marking it read works on the fresh list instead
                // of being overwritten by it.
                if (message) dispatch(*message, NotificationSource::pushTapped);
            });
        });
    });
}

// Signed out, it empties the inbox; signed in and not yet registered, it registers and then
// refreshes. The inner safely() lets the refresh run even when registering failed with a
// KelAuthException.
QFuture<void> KelNotifications::onAuthChanged() {
    if (!isSignedIn()) {
        registered_ = false;
        items_.clear();
        unread_ = 0;
        announce();
        return nothingToDo();
    }
    // KelAuth can report a change while the same sign-in goes on; an installation already
    // registered has nothing to redo.
    if (registered_) return nothingToDo();
    return state::then(safely(registerDevice()), this, [this](QFuture<void> finished) {
        finished.waitForFinished();
        return safely(refresh());
    });
}

QFuture<void> KelNotifications::registerDevice() {
    if (registration_) {
        // The running request may have been built before the newest push token came, so another
        // round is noted. However many calls arrive meanwhile, the flag asks for one round only.
        registerAgain_ = true;
        return *registration_;
    }
    return registerRound();
}

// Runs one attempt and repeats while registerAgain_ was set during it. The flag is cleared before
// the attempt reads its data, so a request made afterwards is not lost. For example, two calls
// during round one set the flag once and lead to round two; with no call during round two,
// registration_ is released.
QFuture<void> KelNotifications::registerRound() {
    registerAgain_ = false;
    const QFuture<void> attempt = registrationAttempt();
    registration_ = attempt;
    return state::then(attempt, this, [this](QFuture<void> finished) {
        try {
            finished.waitForFinished();
        } catch (...) {
            // Released on failure as well; otherwise each later registerDevice() would return this
            // failed future and never try again.
            registration_.reset();
            throw;
        }
        if (!registerAgain_) {
            registration_.reset();
            return nothingToDo();
        }
        return registerRound();
    });
}

QFuture<void> KelNotifications::registrationAttempt() {
    // Checked at each round, as the user may have signed out since the round was asked for.
    if (!isSignedIn() || !installationId_) return nothingToDo();
    QJsonObject device{{QStringLiteral("platform"), QStringLiteral("LINUX")}};
    if (pushToken_) {
        device.insert(QStringLiteral("pushProvider"), pushToken_->provider);
        device.insert(QStringLiteral("pushToken"), pushToken_->token);
        device.insert(QStringLiteral("sandbox"), pushToken_->sandbox);
    }
    if (appVersion_) device.insert(QStringLiteral("appVersion"), *appVersion_);
    if (auth_->user())
        if (const auto locale = auth_->user()->locale()) device.insert(QStringLiteral("locale"), *locale);
    return state::then(apis_.registerDevice(*installationId_, device), this, [this](QFuture<int> status) {
        const int code = status.result();
        // An answer outside 200 to 299 is no exception here: registered_ becomes false, and the
        // next ping, push token or sign-in change tries again.
        registered_ = code >= 200 && code <= 299;
    });
}

// Run by KelAuth ahead of the sign-out, while the request can still be authenticated. Whatever
// status comes back, the installation counts as unregistered; a request that throws leaves
// registered_ as it was.
QFuture<void> KelNotifications::beforeSignOut() {
    if (!installationId_ || !registered_) {
        registered_ = false;
        return nothingToDo();
    }
    return state::then(apis_.unregisterDevice(*installationId_), this, [this](QFuture<int> status) {
        status.waitForFinished();
        registered_ = false;
    });
}

void KelNotifications::onPushToken(const PushToken& token) {
    const bool isNew = !pushToken_ || pushToken_->token != token.token;
    pushToken_ = token;
    // A token that is already known causes no request unless the installation still has to be
    // registered.
    if (isNew || !registered_) safely(registerDevice());
}

void KelNotifications::schedulePing() {
    pingTimer_.start();
}

// Reports the seconds in the foreground since the last ping. Nothing is sent before the start,
// while paused or when signed out.
QFuture<void> KelNotifications::ping() {
    if (!foregroundSince_ || !isSignedIn() || !installationId_) return nothingToDo();
    const QDateTime noted = *foregroundSince_;
    if (!KelAnalytics::storedEnabledIn(*preferences_)) {
        // With analytics switched off the mark still moves on, so time spent that way is not
        // reported once it is switched on again.
        foregroundSince_ = now();
        return nothingToDo();
    }
    // A clock set back gives 0 instead of a negative number, and a jump ahead is cut at 3600. In a
    // normal run from 10:00:00 to 10:05:00 it is 300.
    const qint64 seconds = std::clamp<qint64>(noted.secsTo(now()), 0, maxPingSeconds);
    // Moved before the request goes out, so no second is counted by two pings. The seconds of a
    // ping that fails are not added to the next.
    foregroundSince_ = now();
    const QFuture<void> ready = registered_ ? nothingToDo() : registerDevice();
    const QString id = *installationId_;
    return state::then(ready, this, [this, id, seconds](QFuture<void> finished) {
        finished.waitForFinished();
        return state::then(apis_.ping(id, seconds), this, [this](QFuture<int> status) {
            // 404 is taken to mean that the server no longer knows this installation, so it is
            // registered anew. The ping is not repeated.
            if (status.result() != 404) return nothingToDo();
            registered_ = false;
            return registerDevice();
        });
    });
}

void KelNotifications::onLifecycle(LifecycleState state) {
    if (state == LifecycleState::resumed) {
        resumed();
        return;
    }
    paused();
}

void KelNotifications::resumed() {
    foregroundSince_ = now();
    schedulePing();
    safely(refresh());
}

void KelNotifications::paused() {
    // The order matters: ping() reads foregroundSince_ before it returns and sends the last
    // stretch, and only then is the mark cleared. Cleared first, that stretch would be lost; left
    // set, time in the background would count.
    pingTimer_.stop();
    safely(ping());
    foregroundSince_.reset();
}

// Publishes the current list and count: first to listeners, then to the push platform, then to the
// cache.
void KelNotifications::announce() {
    emit changed();
    push_->setUnreadCount(unread_);
    // After a sign-out the list has just been emptied, and that empty list must not be stored as
    // anyone's cache.
    if (!isSignedIn()) return;
    QJsonArray cached;
    // With 130 items loaded the first 100 are stored, next to the full unread count.
    for (std::size_t i = 0; i < items_.size() && i < static_cast<std::size_t>(cachedItems); ++i)
        cached.append(items_[i].toJson());
    const QJsonObject cache{{QStringLiteral("items"), cached}, {QStringLiteral("unread"), unread_}};
    try {
        preferences_->setText(cacheKey(), QString::fromUtf8(QJsonDocument(cache).toJson(QJsonDocument::Compact)));
    } catch (const PreferenceStoreError&) {
        // Kept by the store until a write succeeds; it logs the failure.
    }
}

QFuture<void> KelNotifications::refresh() {
    if (!isSignedIn()) return nothingToDo();
    // Queued changes go first, so the page that comes back already reflects them. If sending them
    // fails the page is not loaded, and the changes shown locally are not undone by older server
    // state.
    return state::then(flushPending(), this, [this](QFuture<void> flushed) {
        flushed.waitForFinished();
        return state::then(apis_.inbox(), this, [this](QFuture<InboxPage> loaded) {
            InboxPage page = loaded.result();
            // Pages added by loadMore() are dropped here, and the cursor starts over from the
            // first page.
            items_ = std::move(page.items);
            unread_ = page.unread;
            nextBefore_ = page.nextBefore;
            announce();
        });
    });
}

QFuture<void> KelNotifications::loadMore() {
    if (!nextBefore_ || loadingMore_) return nothingToDo();
    loadingMore_ = true;
    return state::then(apis_.inbox(nextBefore_), this, [this](QFuture<InboxPage> loaded) {
        // Cleared before result(), which rethrows a failed load; otherwise one failure would block
        // paging for good.
        loadingMore_ = false;
        InboxPage page = loaded.result();
        std::vector<InboxItem> items = items_;
        items.insert(items.end(), page.items.begin(), page.items.end());
        items_ = std::move(items);
        unread_ = page.unread;
        nextBefore_ = page.nextBefore;
        announce();
    });
}

QFuture<void> KelNotifications::markRead(const QStringList& ids) {
    return change(QStringLiteral("read"), ids, false);
}

QFuture<void> KelNotifications::markAllRead() {
    return change(QStringLiteral("read"), {}, true);
}

QFuture<void> KelNotifications::remove(const QStringList& ids) {
    return change(QStringLiteral("delete"), ids, false);
}

// Applies the change to the loaded items and announces it before the server is asked, so the view
// reacts at once. The server's answer then replaces the count worked out here.
QFuture<void> KelNotifications::change(const QString& action, const QStringList& ids, bool all) {
    const QDateTime readTime = now();
    const std::set<QString> chosen(ids.begin(), ids.end());
    const bool deleting = action == QLatin1String("delete");
    std::vector<InboxItem> items;
    for (const InboxItem& item : items_) {
        const bool hit = chosen.count(item.id) > 0;
        if (deleting && hit) continue;
        InboxItem kept = item;
        // An item already read keeps its first read time.
        if (!deleting && (hit || all) && !kept.readAt) kept.readAt = readTime;
        items.push_back(std::move(kept));
    }
    items_ = std::move(items);
    // With items a and c unread and b read, marking a leaves 1 unread, and removing b leaves 2.
    unread_ = all ? 0 : static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const InboxItem& i) {
                            return i.isUnread();
                        }));
    announce();
    // No id list goes along with "all", so the change is not limited to the items loaded here.
    const std::optional<QStringList> sentIds = all ? std::nullopt : std::optional<QStringList>(ids);
    return state::then(apis_.inboxChange(action, all, sentIds), this, [this, action, ids, all](QFuture<int> answer) {
        try {
            unread_ = answer.result();
            announce();
        } catch (const KelAuthException& error) {
            // Only a network failure is worth repeating later, and the caller then sees success.
            // Other failures reach the caller, while the local change stays until the next
            // refresh.
            if (error.kind() != KelAuthError::network) throw;
            enqueue(action, ids, all);
        }
    });
}

// The queue is a JSON array of strings, each string being the JSON text of one change, oldest
// first. Text that does not parse gives an empty queue.
QStringList KelNotifications::pending() const {
    try {
        const std::optional<QString> text = preferences_->text(pendingKey());
        if (!text) return {};
        QStringList entries;
        for (const QJsonValue& entry : QJsonDocument::fromJson(text->toUtf8()).array())
            if (entry.isString()) entries.append(entry.toString());
        return entries;
    } catch (const PreferenceStoreError&) {
        return {};
    }
}

void KelNotifications::enqueue(const QString& action, const QStringList& ids, bool all) {
    const QJsonObject entry{{QStringLiteral("action"), action},
                            {QStringLiteral("ids"), all ? QJsonValue(QJsonValue::Null) : QJsonArray::fromStringList(ids)},
                            {QStringLiteral("all"), all}};
    // Reads the whole queue, appends and writes it back, which keeps the changes in the order the
    // user made them.
    QStringList entries = pending();
    entries.append(QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
    try {
        preferences_->setText(pendingKey(),
                              QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(entries)).toJson(QJsonDocument::Compact)));
    } catch (const PreferenceStoreError&) {
        // Kept by the store until a write succeeds; it logs the failure.
    }
}

QFuture<void> KelNotifications::flushPending() {
    const QStringList entries = pending();
    if (entries.isEmpty()) return nothingToDo();
    return sendPending(entries, 0);
}

// Sends the entries one after another, each only after the answer to the one before, so a read and
// a later delete arrive in that order.
QFuture<void> KelNotifications::sendPending(QStringList entries, int next) {
    if (next >= entries.size()) {
        try {
            // The stored queue is removed only after the last entry. If the second of three fails
            // for want of a network, all three stay and the next refresh starts again with the
            // first.
            preferences_->remove(pendingKey());
        } catch (const PreferenceStoreError&) {
            // Kept by the store until a write succeeds; it logs the failure.
        }
        return nothingToDo();
    }
    const QJsonObject entry = QJsonDocument::fromJson(entries[next].toUtf8()).object();
    const QJsonValue ids = entry.value(QStringLiteral("ids"));
    std::optional<QStringList> sentIds;
    // A null "ids", as written for "all", leaves sentIds empty, the same form change() sends.
    if (ids.isArray()) sentIds = QVariant(ids.toArray().toVariantList()).toStringList();
    const QFuture<int> sent = apis_.inboxChange(entry.value(QStringLiteral("action")).toString(),
                                                entry.value(QStringLiteral("all")) == QJsonValue(true), sentIds);
    return state::then(sent, this, [this, entries, next](QFuture<int> answer) {
        try {
            answer.waitForFinished();
        } catch (const KelAuthException& error) {
            // Refused for good: sending it again would hold back every later refresh.
            if (error.kind() != KelAuthError::rejected) throw;
            qDebug().noquote() << "[notifications] mudança recusada descartada:" << error.what();
        }
        return sendPending(entries, next + 1);
    });
}

// Only a tapped message is marked read; one that merely arrives in the foreground stays unread.
// The action is reported without waiting for the server.
void KelNotifications::dispatch(const PushMessage& message, NotificationSource source) {
    const std::optional<QString> inboxId = message.value(QStringLiteral("inboxId"));
    if (source == NotificationSource::pushTapped && inboxId) safely(markRead({*inboxId}));
    if (onAction_)
        onAction_(NotificationAction{message.value(QStringLiteral("action")), inboxId,
                                     message.value(QStringLiteral("linkUrl")), source});
}

QFuture<void> KelNotifications::open(const InboxItem& item) {
    // Without a network markRead() queues the change and succeeds, so the action still follows. If
    // marking fails for another reason, the action is not reported.
    const QFuture<void> marked = item.isUnread() ? markRead({item.id}) : nothingToDo();
    const NotificationAction action{item.action, item.id, item.linkUrl, NotificationSource::inbox};
    return state::then(marked, this, [this, action](QFuture<void> finished) {
        finished.waitForFinished();
        if (onAction_) onAction_(action);
    });
}

QFuture<NotificationPreferences> KelNotifications::preferences(const QString& lang) const {
    return apis_.preferences(lang);
}

QFuture<NotificationPreferences> KelNotifications::updatePreferences(std::optional<bool> marketing,
                                                                     const std::optional<Channels>& channels,
                                                                     const std::optional<QString>& lang) const {
    // Only what the caller gave goes into the body, so an omitted setting is not sent as false.
    // Channels are nested by category, then by the channel's wire name with its on or off value.
    QJsonObject body;
    if (marketing) body.insert(QStringLiteral("marketing"), *marketing);
    if (channels) {
        QJsonObject categories;
        for (const auto& [key, values] : *channels) {
            QJsonObject category;
            for (const auto& [channel, on] : values) category.insert(notificationChannelWireName(channel), on);
            categories.insert(key, category);
        }
        body.insert(QStringLiteral("categories"), categories);
    }
    return apis_.updatePreferences(body, lang);
}

void KelNotifications::dispose() {
    // Lambda connections cannot be dropped by naming their slot, so the handles kept by start()
    // are used. Requests already running are not cancelled.
    for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
    connections_.clear();
    pingTimer_.stop();
}

}  // namespace brivon
