/*
 * Maps links to pages inside the app and offers a way to try that before another handler. The
 * router built here is published through a provider that starts out null, so a link opened before
 * then goes to the fallback.
 */
#include "AppRouter.h"

#include "Navigator.h"
#include "notifications/screen/NotificationsScreen.h"
#include "settings/screen/SettingsScreen.h"

#include <QtGlobal>

namespace brivon {

const state::StateProvider<std::shared_ptr<const KelRouter>> appRouterProvider{"appRouter", nullptr};

namespace {

KelRouter::Handler opening(std::shared_ptr<Navigator> navigator, void (*open)(QWidget&)) {
    return [navigator = std::move(navigator), open](const KelLinkMatch&) { withNavigator(*navigator, open); };
}

}  // namespace

std::shared_ptr<const KelRouter> brivonRouter(state::Container& container, std::shared_ptr<Navigator> navigator,
                                              QStringList ownedHosts) {
    // The handlers share ownership of the navigator but hold the container by reference, so the
    // container must outlive the router.
    return std::make_shared<const KelRouter>(
        KelRouter::Routes{
            {QStringLiteral("/settings"),
             [&container, navigator](const KelLinkMatch&) { SettingsScreen::open(container, *navigator); }},
            {QStringLiteral("/notifications"), opening(navigator, &NotificationsScreen::open)},
        },
        std::move(ownedHosts));
}

void openLinkInAppOr(state::Container& container, const QUrl& link, const std::function<void(const QUrl&)>& fallback) {
    const auto router = container.read(appRouterProvider);
    // Exactly one side gets the link: the fallback is skipped once the router reports it as
    // handled.
    if (router && router->handle(link)) return;
    fallback(link);
}

}  // namespace brivon
