/*
 * Opens the projectors dialog on click and tints its cast icon by whether the display channel
 * reports a connection. Language changes, the channel's changed signal, reparenting and showing
 * all lead to refresh(), which reads everything anew, so no trigger has to pass state along.
 */
#include "ProjectorsButton.h"

#include "ConnectionDot.h"
#include "ProjectorsDialog.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "platform/DisplayProvider.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"

#include <QEvent>

namespace brivon {

ProjectorsButton::ProjectorsButton(state::Container& container, QWidget* parent)
    : QToolButton(parent), container_(container) {
    setProperty("compact", true);
    setAutoRaise(true);
    connect(this, &QToolButton::clicked, this, [this] { showProjectorsDialog(this, container_); });
    l10nSubscription_ = container_.listen(l10nProvider, [this](const auto&) { refresh(); });
    displayConnection_ = connect(container_.read(displayProvider).get(), &DisplayChannel::changed, this, &ProjectorsButton::refresh);
    refresh();
}

ProjectorsButton::~ProjectorsButton() {
    // Ends the connection while this is still a whole ProjectorsButton; Qt's own cleanup comes
    // only in the QObject base destructor, after the members are gone.
    disconnect(displayConnection_);
}

bool ProjectorsButton::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) refresh();
    return QToolButton::event(event);
}

void ProjectorsButton::refresh() {
    connected_ = container_.read(displayProvider)->isConnected();
    setIcon(brivonIcon(QStringLiteral("cast"), connected_ ? connectedGreen : disconnectedGrey));
    if (const auto l10n = LocalizationScope::nearest(this)) {
        setToolTip(l10n->projectorsTooltip());
        setAccessibleName(l10n->projectorsTooltip());
    }
}

}  // namespace brivon
