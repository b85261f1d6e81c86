/*
 * Offers two toggles over one shared output mode. A click only asks the notifier to toggle; the
 * buttons change when the mode subscription calls refresh(). As the mode is read from the
 * container each time, these buttons agree with other controls that change the same mode.
 */
#include "OutputQuickControls.h"

#include "BlackoutButton.h"
#include "show/OutputModeNotifier.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace brivon {

namespace {

constexpr int blackoutHeight = 36;
constexpr int blackoutWidth = 124;

}  // namespace

OutputQuickControls::OutputQuickControls(state::Container& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    testPattern_ = new QToolButton(this);
    testPattern_->setProperty("iconButton", true);
    // The height serves as the width too, which makes a 36 × 36 square level with the BLACKOUT
    // button.
    testPattern_->setFixedSize(blackoutHeight, blackoutHeight);
    blackout_ = new BlackoutButton(blackoutHeight, this);
    blackout_->setFixedWidth(blackoutWidth);
    connect(testPattern_, &QToolButton::clicked, this,
            [this] { container_.notifier(outputModeProvider).toggle(OutputMode::testPattern); });
    connect(blackout_, &QPushButton::clicked, this,
            [this] { container_.notifier(outputModeProvider).toggle(OutputMode::blackout); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(testPattern_);
    row->addWidget(blackout_);

    // Both listeners capture this, so their handles are kept as members and end with the widget.
    modeSubscription_ = container_.listen(outputModeProvider, [this](OutputMode) { refresh(); });
    l10nSubscription_ = container_.listen(l10nProvider, [this](const auto&) { refresh(); });
    refresh();
}

bool OutputQuickControls::event(QEvent* event) {
    // A new parent may bring a localization scope within reach that was missing in the
    // constructor, so the texts are tried again here.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) refresh();
    return QWidget::event(event);
}

void OutputQuickControls::refresh() {
    const OutputMode mode = container_.read(outputModeProvider);
    const bool pattern = mode == OutputMode::testPattern;
    testPattern_->setIcon(brivonIcon(QStringLiteral("test-grid"), pattern ? brivonColors::primary : brivonColors::onSurface));
    setStyleProperty(*testPattern_, "current", pattern);
    blackout_->setOn(mode == OutputMode::blackout);
    // Only the texts depend on a scope. The icon and the on states above are set without one, so
    // the mode shows correctly even before the widget has its place in the window.
    if (const auto l10n = LocalizationScope::nearest(this)) {
        testPattern_->setToolTip(l10n->outputTestPattern());
        testPattern_->setAccessibleName(l10n->outputTestPattern());
    }
}

}  // namespace brivon
