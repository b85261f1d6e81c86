/*
 * Checks and records events and screen changes in a UsageRecorder whose queue lives in the
 * preferences, and uploads them through the sign-in's HTTP client. start restores the switch and
 * the queue, opens a session and starts the timer. The timer and a move out of the foreground lead
 * to flush, which saves first and then sends batches until the queue is empty or one fails.
 * flushing_ keeps flushes from overlapping, while backoff_ and nextAttempt_ hold later ones off
 * after a failure.
 */
#include "KelAnalytics.h"

#include "EventProperties.h"
#include "RandomHexId.h"
#include "auth/KelAuth.h"
#include "auth/KelHttpClient.h"
#include "platform/AppLifecycle.h"
#include "settings/PreferenceStore.h"
#include "platform/AppVersion.h"
#include "state/Chain.h"

#include <QDebug>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimeZone>

#include <algorithm>

namespace brivon {

const state::Provider<std::shared_ptr<KelAnalytics>> kelAnalyticsProvider{"kelAnalytics", [](state::Ref& ref) {
    const std::optional<PackageInfo> package = PackageInfo::current();
    auto analytics = std::make_shared<KelAnalytics>(ref.read(kelAuthProvider), ref.read(startupAppVersionProvider),
                                                    ref.read(preferenceStoreProvider), ref.read(clockProvider),
                                                    ref.read(appLifecycleProvider),
                                                    package ? std::optional(package->buildNumber) : std::nullopt);
    // The callback shares ownership, so the object is still there to be disposed even if its other
    // users have let go of it.
    ref.onDispose([analytics] { analytics->dispose(); });
    return analytics;
}};

KelAnalytics::KelAnalytics(std::shared_ptr<KelAuth> auth, std::optional<QString> appVersion,
                           std::shared_ptr<PreferenceStore> preferences, Clock clock,
                           std::shared_ptr<AppLifecycle> lifecycle, std::optional<QString> appBuild)
    : auth_(std::move(auth)),
      appVersion_(std::move(appVersion)),
      appBuild_(std::move(appBuild)),
      preferences_(std::move(preferences)),
      clock_(std::move(clock)),
      lifecycle_(std::move(lifecycle)),
      context_(std::make_unique<QObject>()) {
    timer_.setInterval(UsageRecorder::flushIntervalMs);
    // context_ is declared last and so destroyed first, which cuts this connection before the
    // members that flush uses are gone.
    QObject::connect(&timer_, &QTimer::timeout, context_.get(), [this] { flush(); });
}

KelAnalytics::~KelAnalytics() = default;

bool KelAnalytics::isValidEventName(const QString& name) {
    // The group may repeat three times, so "a.b.c.d" passes and "a.b.c.d.e" does not; an empty
    // word, as in "a..b", fails too.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]+(\\.[a-z0-9_]+){0,3}$"));
    return name.size() <= 64 && pattern.match(name).hasMatch();
}

std::optional<QString> KelAnalytics::screenName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_./:-]{1,64}$"));
    // Only one slash is dropped: "/settings" gives "settings". A lone "/" is kept, since dropping
    // it would leave an empty name that the pattern refuses.
    const QString screen = name.startsWith(u'/') && name.size() > 1 ? name.mid(1) : name;
    if (!pattern.match(screen).hasMatch()) return std::nullopt;
    return screen;
}

bool KelAnalytics::storedEnabledIn(const PreferenceStore& preferences) {
    try {
        return preferences.flag(enabledKey).value_or(true);
    } catch (const PreferenceStoreError&) {
        return true;
    }
}

void KelAnalytics::logEvent(const QString& name, const QVariantMap& properties) {
    if (!started_ || !enabled_ || !isValidEventName(name)) return;
    const std::optional<QString> session = recorder_.currentSessionId();
    // Each record names its session, so without a current one there is nothing to attach it to.
    if (!session) return;
    QJsonObject record{{QStringLiteral("id"), randomHexId()},
                       {QStringLiteral("sessionId"), *session},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("screen"), recorder_.place()},
                       {QStringLiteral("at"), usageTimeText(now())}};
    // The limit applies in key order and counts values that cannot be stored, so fewer than
    // maxProperties may remain.
    if (!properties.isEmpty()) record.insert(QStringLiteral("props"), eventProperties(properties, maxProperties));
    recorder_.append(std::move(record), !flushing_);
}

void KelAnalytics::screen(const QString& name) {
    const std::optional<QString> screen = screenName(name);
    if (!screen || *screen == recorder_.place()) return;
    // The recorder moves first because logEvent reads place() for the record's "screen", which
    // must name the new screen. The move happens even when logEvent then drops the event.
    recorder_.enterPlace(*screen, now());
    logEvent(QStringLiteral("screen.view"));
}

void KelAnalytics::save() const {
    try {
        preferences_->setText(queueKey, QString::fromUtf8(QJsonDocument(recorder_.toJson()).toJson(QJsonDocument::Compact)));
    } catch (const PreferenceStoreError&) {
        // Kept by the store until a write succeeds; it logs the failure.
    }
}

void KelAnalytics::load() {
    try {
        const std::optional<QString> stored = preferences_->text(queueKey);
        if (!stored) return;
        const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
        // Text that is not a JSON object is ignored, which leaves the recorder as it was.
        if (document.isObject()) recorder_.load(document.object());
    } catch (const PreferenceStoreError&) {
        // An unreadable queue starts empty.
    }
}

QFuture<void> KelAnalytics::setEnabled(bool enabled) {
    // Set before the write, so the choice holds for this run even when the preferences cannot
    // store it.
    enabled_ = enabled;
    try {
        preferences_->setFlag(enabledKey, enabled);
    } catch (const PreferenceStoreError&) {
        // Kept by the store until a write succeeds; it logs the failure.
    }
    recorder_.follow(enabled, started_, now());
    if (!enabled) save();
    return QtFuture::makeReadyFuture();
}

QFuture<void> KelAnalytics::start() {
    if (started_) return QtFuture::makeReadyFuture();
    started_ = true;
    // The stored switch must be read before the next steps, as it decides whether a session opens.
    enabled_ = storedEnabled();
    load();
    if (enabled_) recorder_.openSession(now());
    recorder_.setActiveSince(now());
    if (lifecycle_)
        QObject::connect(lifecycle_.get(), &AppLifecycle::changed, context_.get(),
                         [this](LifecycleState state) { onLifecycle(state); });
    timer_.start();
    return QtFuture::makeReadyFuture();
}

void KelAnalytics::dispose() {
    timer_.stop();
    if (lifecycle_) QObject::disconnect(lifecycle_.get(), nullptr, context_.get(), nullptr);
    // With started_ false, logEvent, resumed, paused and flush return at once. An upload already
    // under way is not cancelled: context_ lives on, so its continuations still run.
    started_ = false;
}

void KelAnalytics::onLifecycle(LifecycleState state) {
    if (state == LifecycleState::resumed) {
        resumed();
        return;
    }
    // Any state other than resumed counts as leaving the foreground.
    paused();
    // flush returns before its own save while another flush runs or a back-off is waited out, so
    // the queue is written here once more before the process ends.
    if (state == LifecycleState::detached) save();
}

void KelAnalytics::resumed() {
    if (started_) recorder_.resume(now(), enabled_);
}

void KelAnalytics::paused() {
    if (started_ && recorder_.pause(now())) flush();
}

QJsonObject KelAnalytics::deviceInfo() const {
    QJsonObject device{{QStringLiteral("platform"), QStringLiteral("linux")},
                       {QStringLiteral("osVersion"), QSysInfo::productVersion()}};
    if (appVersion_) device.insert(QStringLiteral("appVersion"), *appVersion_);
    if (appBuild_) device.insert(QStringLiteral("appBuild"), *appBuild_);
    device.insert(QStringLiteral("locale"), QLocale::system().bcp47Name());
    device.insert(QStringLiteral("timezone"), QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    return device;
}

QFuture<void> KelAnalytics::flush() {
    if (!started_ || flushing_) return QtFuture::makeReadyFuture();
    // During a back-off the flush stops before accumulate and save; both wait for the first flush
    // after nextAttempt_.
    if (nextAttempt_ && now() < *nextAttempt_) return QtFuture::makeReadyFuture();
    flushing_ = true;
    recorder_.accumulate(now());
    save();
    // Being signed out is not a failure: the queue is already saved and no back-off starts.
    if (!enabled_ || !auth_->hasTokens()) {
        flushing_ = false;
        return QtFuture::makeReadyFuture();
    }
    // Must be set before sendBatches, because send dereferences device_ without checking it.
    if (!device_) device_ = deviceInfo();
    return state::then(sendBatches(), context_.get(), [this](QFuture<void> done) {
        save();
        flushing_ = false;
        // Comes last because it rethrows a failure of the chain, and the flag must be cleared by
        // then.
        done.waitForFinished();
    });
}

void KelAnalytics::failed() {
    // Successive failures wait 120, 240, 480, 960 and then 1800 s, as doubling 960 gives 1920,
    // which is over the limit.
    backoff_ = backoff_.count() == 0 ? firstBackoff : std::min(backoff_ * 2, maxBackoff);
    nextAttempt_ = now().addSecs(backoff_.count());
}

QFuture<void> KelAnalytics::sendBatches() {
    const UsageRecorder::Batch batch = recorder_.nextBatch();
    if (batch.isEmpty()) return QtFuture::makeReadyFuture();
    return state::then(send(batch), context_.get(), [this, batch](QFuture<bool> delivered) {
        if (!delivered.result()) {
            failed();
            // The chain ends without an error: the failure shows only in the back-off, and the
            // undelivered batch is not settled.
            return QtFuture::makeReadyFuture();
        }
        // A delivered batch clears the back-off, so the next failure starts again at firstBackoff.
        backoff_ = std::chrono::seconds(0);
        nextAttempt_.reset();
        // The batch was captured by value, so what is settled is what was sent, even if logEvent
        // appended more events meanwhile.
        recorder_.settle(batch);
        if (recorder_.queued() == 0) return QtFuture::makeReadyFuture();
        return sendBatches();
    });
}

QFuture<bool> KelAnalytics::send(const UsageRecorder::Batch& batch) {
    QUrl url = auth_->config().issuer;
    // Without an issuer the batch counts as undelivered, so sendBatches starts a back-off for this
    // too.
    if (url.isEmpty()) return QtFuture::makeReadyFuture(false);
    // Replaces the issuer's whole path instead of extending it; with query and fragment cleared as
    // well, nothing after the issuer's host and port carries over.
    url.setPath(QStringLiteral("/insights/api/v1/me/batches"));
    url.setQuery(QString());
    url.setFragment(QString());
    const QJsonObject body{{QStringLiteral("sessions"), recorder_.sessionsOf(batch, *device_)},
                           {QStringLiteral("events"), batch.events}};
    const HttpRequest request{.method = "POST",
                              .url = url,
                              .headers = {{"content-type", "application/json"}},
                              .body = QJsonDocument(body).toJson(QJsonDocument::Compact)};
    // The request sets no authorization header; the client is given auth_ for the signed-in user.
    const QFuture<HttpAnswer> answer =
        KelHttpClient(*auth_, HttpOptions{.timeout = std::chrono::milliseconds(UsageRecorder::uploadTimeoutMs)}).send(request);
    return uploadSettled(answer, context_.get(), "[insights]");
}

}  // namespace brivon
