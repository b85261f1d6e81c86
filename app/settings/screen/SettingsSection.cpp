#include "SettingsSection.h"

#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "settings/PreferenceStore.h"
#include "state/Container.h"
#include "widgets/MessagePlace.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace brivon {

SettingsSection::SettingsSection(state::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // Every section's lines follow a change of language at once.
    follow(l10nProvider);
}

void SettingsSection::rebuild() {
    pending_ = false;
    // The section holds the focus while its lines are remade: a focused line that disappears
    // would pass it on to the next field and scroll the page down to it.
    if (const QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        setFocus(Qt::OtherFocusReason);
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    build(*column_);
}

void SettingsSection::writeSetting(const std::function<void()>& setter) {
    // Kept on the screen that shows messages, so its sections tell it once between them.
    static constexpr const char* told = "settingsNotSavedTold";
    const QPointer<QWidget> host = MessagePlace::nearestHost(this);
    // Written since it was told (by a retry too): a new failure is told again.
    if (host && !container_.read(preferenceStoreProvider)->hasUnsavedChanges()) host->setProperty(told, false);
    try {
        setter();
    } catch (const PreferenceStoreError&) {
        if (host && !host->property(told).toBool()) {
            host->setProperty(told, true);
            MessagePlace::showMessage(host, AppLocalizations::of(host)->settingsNotSaved());
        }
        return;
    }
    if (host) host->setProperty(told, false);
}

void SettingsSection::scheduleRebuild() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, &SettingsSection::rebuild);
}

}  // namespace brivon
