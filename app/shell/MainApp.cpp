/*
 * Starts the main engine, owns its long-lived parts and takes them down again. The constructor
 * runs in a fixed order: media store and version first, then the state container built over them,
 * then analytics and notifications, the root view, and the link router. Listening for links waits
 * for the first painted frame. Callbacks given to services read the container when they are
 * called, so they see current values; the destructor therefore lets go of the parts that use the
 * container while it still exists.
 */
#include "MainApp.h"

#include "AppRouter.h"
#include "platform/AppVersion.h"
#include "BrivonApp.h"
#include "platform/EngineStart.h"
#include "Navigator.h"
#include "QuitRequests.h"
#include "analytics/Analytics.h"
#include "analytics/AnalyticsObserver.h"
#include "analytics/DeviceSnapshot.h"
#include "analytics/KelAnalytics.h"
#include "auth/AuthController.h"
#include "links/KelLinks.h"
#include "links/MethodChannelLinksPlatform.h"
#include "l10n/L10n.h"
#include "media/BackgroundTask.h"
#include "media/MediaStore.h"
#include "media/UnfinishedFiles.h"
#include "notifications/screen/HandleNotificationAction.h"
#include "notifications/KelNotifications.h"
#include "platform/AppLifecycle.h"
#include "settings/PreferenceStore.h"
#include "settings/ServiceAddresses.h"
#include "settings/SettingsNotifier.h"
#include "state/Container.h"
#include "state/WhenFinished.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <stdexcept>

namespace brivon {

namespace {

// One line per start-up step, off unless asked for (QT_LOGGING_RULES="brivon.startup.debug=true").
Q_LOGGING_CATEGORY(startupLog, "brivon.startup", QtInfoMsg)

void step(const QString& what) {
    qCDebug(startupLog).noquote() << QStringLiteral("[brivon] início: ") + what;
}

void reportInsightsFailure(const QString& error) {
    qDebug().noquote() << QStringLiteral("insights: ") + error;
}

// What exports killed in an earlier run left in the user's folders; off the UI thread, since a
// record may name a folder on a slow or sleeping disk.
void removeUnfinishedWrites() {
    runInBackground([] { UnfinishedFiles().removeAbandoned(); });
}

}  // namespace

MainApp::MainApp(const ui::AppContext& context) {
    // Checked before anything is created, because the root view is parented to this surface.
    if (!context.surface) throw std::runtime_error("[brivon] a engine principal precisa de uma superfície de widgets");
    // The engine's media store, before anything reads it.
    auto store = initEngineMediaStore();
    step(QStringLiteral("armazenamento de mídia em ") + store->root());

    // The version, fixed for the whole run before anything can read it.
    const std::optional<QString> version = readAppVersion();
    step(QStringLiteral("versão ") + version.value_or(QStringLiteral("desconhecida")));

    // The store is moved away here, so its root is logged above. The overrides must be complete
    // before the container is built, as they are handed over in its constructor.
    auto overrides = engineOverrides(context.messenger, std::move(store));
    overrides.push_back(startupAppVersionProvider.overrideWithValue(version));
    observer_ = std::make_shared<AnalyticsObserver>();
    container_ = std::make_unique<state::Container>(std::move(overrides),
                                                    std::vector<std::shared_ptr<state::ContainerObserver>>{observer_});
    state::Container* container = container_.get();
    // The observer has to exist before the container that takes it, so it gets analytics
    // afterwards, as a function that looks them up on demand.
    observer_->setAnalytics([container] { return container->read(analyticsProvider); });
    step(QStringLiteral("container de estado criado"));

    removeUnfinishedWrites();
    step(QStringLiteral("limpeza de gravações interrompidas iniciada"));

    startAnalytics();
    step(QStringLiteral("análise de uso iniciada"));
    startNotifications();
    step(QStringLiteral("notificações iniciadas"));

    root_ = new BrivonApp(*container_, context.surface);
    mountOnSurface(*context.surface, root_);
    step(QStringLiteral("view raiz montada"));
    container_->read(appLifecycleProvider)->watch(root_->window());
    quitRequests_ = std::make_unique<QuitRequests>(context.messenger, *container_, QPointer<QWidget>(root_.data()));

    // Set before the first frame can be reported, since listenForLinks() reads the router from
    // this provider.
    container_->notifier(appRouterProvider)
        .set(brivonRouter(*container_, container_->read(navigatorKeyProvider), container_->read(serviceAddressesProvider).linkHosts));
    step(QStringLiteral("roteador de links definido"));

    // The signal comes from a zero timer after the first paint, so the listener starts once the
    // page is on screen. The connection fires once and ends with context_.
    QObject::connect(root_.data(), &BrivonApp::firstFramePainted, &context_,
                     [this, messenger = context.messenger] { listenForLinks(messenger); },
                     Qt::SingleShotConnection);
}

// Parts are released in reverse order of dependence. The root view's own destructor still reads
// the navigator from the container, so the container has to outlast it.
MainApp::~MainApp() {
    quitRequests_.reset();
    // The link listener was built on a reference to the platform object, so it goes first.
    links_.reset();
    linksPlatform_.reset();
    // Quitting pauses the app while its holders are still there: closing the window below would
    // otherwise report the pause from inside the container's teardown.
    const auto lifecycle = container_->read(appLifecycleProvider);
    lifecycle->set(LifecycleState::detached);
    lifecycle->watch(nullptr);
    // The view tree goes before the holders it reads.
    delete root_.data();
}

BrivonApp* MainApp::root() const {
    return root_.data();
}

void MainApp::startAnalytics() {
    state::Container* container = container_.get();
    const auto analytics = container->read(analyticsProvider);
    // Asked for on each call, so a sign-in or sign-out after start-up is taken into account.
    analytics->setTokenSource([container] { return container->notifier(authProvider).accessToken(); });
    // The locale is likewise read when the snapshot is made, so a later change of language shows
    // in it.
    analytics->setDeviceSource(
        [container] { return deviceSnapshot(container->read(l10nProvider)->localeCode()); });
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An empty path means the system offers no data folder; analytics then start with none.
    const auto folder = support.isEmpty() ? std::nullopt : std::optional<QString>(support);
    // A failure of the app analytics' own start ends the start-up of analytics there.
    analytics->start(folder).then(&context_, [this] { startPlatformAnalytics(); });
}

// Runs after the app analytics have started. It settles the user's choice first, then connects the
// app analytics to the platform's, and starts the latter last.
void MainApp::startPlatformAnalytics() {
    // Its failures are only reported: the app analytics stay started.
    try {
        state::Container* container = container_.get();
        const auto analytics = container->read(analyticsProvider);
        const auto kel = container->read(kelAnalyticsProvider);
        const bool allowed = SettingsNotifier::analyticsAllowed(*container->read(preferenceStoreProvider));
        // When analytics are not allowed, they are switched off and that is waited for before
        // start(). When they are allowed, a future that is already finished lets both cases share
        // one chain.
        QFuture<void> disabled = allowed ? QtFuture::makeReadyFuture() : kel->setEnabled(false);
        // The continuation returns a future itself; unwrap() flattens the two, so a failure of
        // either the switching off or the start reaches the same handler. If switching off fails,
        // the continuation is skipped and no hooks are set.
        disabled
            .then(&context_,
                  [kel, analytics] {
                      // The hooks are in place before start(), so events raised while it is still
                      // under way are forwarded too.
                      analytics->setOnEvent([kel](const QString& name, const QVariantMap& properties) {
                          kel->logEvent(name, properties);
                      });
                      analytics->setOnScreen([kel](const QString& name) { kel->screen(name); });
                      analytics->setOnEnabledChanged([kel](bool enabled) { kel->setEnabled(enabled); });
                      return kel->start();
                  })
            .unwrap()
            .onFailed(&context_,
                      [](const std::exception& error) { reportInsightsFailure(QString::fromUtf8(error.what())); });
    } catch (const std::exception& error) {
        // Catches what is thrown directly, such as by a provider read; failures inside the futures
        // go to onFailed above.
        reportInsightsFailure(QString::fromUtf8(error.what()));
    }
}

void MainApp::startNotifications() {
    state::Container* container = container_.get();
    const auto notifications = container->read(kelNotificationsProvider);
    // The handler is set before start() so that an action delivered during the start finds it.
    notifications->setOnAction([container](const NotificationAction& action) {
        handleNotificationAction(*container, container->read(navigatorKeyProvider).get(), action);
    });
    // The account controller exists, and restores its sign-in, before notifications start.
    container->read(authProvider);
    // A failed start is dropped on purpose: the app runs on without notifications.
    notifications->start().onFailed(&context_, [] {});
}

void MainApp::listenForLinks(const ui::Messenger& messenger) {
    // Kept as a member because the link listener only borrows it.
    linksPlatform_ = std::make_unique<MethodChannelLinksPlatform>(messenger);
    links_ = std::make_unique<KelLinks>(*linksPlatform_);
    // Without a router the listener is created but not started.
    if (auto router = container_->read(appRouterProvider)) links_->start(std::move(router));
    step(QStringLiteral("ouvinte de links iniciado"));
}

}  // namespace brivon
