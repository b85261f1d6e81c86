/*
 * Lays out a lock icon beside a text, with an unlock button below that runs the callback given at
 * construction. Both texts stay empty until retranslate is called.
 */
#include "LockedBanner.h"

#include "PropertiesParts.h"
#include "widgets/KeyframeButton.h"
#include "l10n/AppLocalizations.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace brivon {

LockedBanner::LockedBanner(std::function<void()> onUnlock, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("lockedBanner"));
    // A plain QWidget subclass paints its style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // Selecting by object name keeps the border and fill off the child widgets.
    setStyleSheet(QStringLiteral("#lockedBanner { background-color: #2A2416; border: 1px solid #5C4B1E; border-radius: 12px; }"));
    auto* lock = new QLabel(this);
    // Rendered for the screen's pixel ratio at construction, so it stays sharp on dense displays.
    lock->setPixmap(brivonIcon(QStringLiteral("lock"), KeyframeButton::amber).pixmap(QSize(20, 20), devicePixelRatioF()));
    text_ = styledLabel("bodyMedium", this);
    unlock_ = panelButton(QStringLiteral("lock-open"), "text", this, brivonColors::primary);
    // onUnlock must hold a callable, as it is called without a check.
    connect(unlock_, &QPushButton::clicked, this, [onUnlock = std::move(onUnlock)] { onUnlock(); });

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(lock, 0, Qt::AlignTop);
    top->addWidget(text_, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 6);
    column->setSpacing(2);
    column->addLayout(top);
    column->addWidget(unlock_, 0, Qt::AlignRight);
}

void LockedBanner::retranslate(const AppLocalizations& l10n) {
    text_->setText(l10n.propertiesLocked());
    unlock_->setText(l10n.layerUnlock());
}

}  // namespace brivon
