/*
 * Assembles the settings page: a bar with the back button and title, and below it a scrolling
 * column of sections. The sections keep themselves up to date from the container; the screen
 * translates only the texts it owns itself. It also installs itself as the place for messages, so
 * a tile deep in the column, such as the media library's, can show text in the snack bar. The
 * container is held by reference in callbacks and must outlive the screen.
 */
#include "SettingsScreen.h"

#include "AboutSection.h"
#include "AccountSection.h"
#include "ConnectedDevicesSection.h"
#include "DeviceNameSection.h"
#include "LanguageSection.h"
#include "MediaLibraryTile.h"
#include "OscSection.h"
#include "PrivacySection.h"
#include "SettingsTile.h"
#include "StationSection.h"
#include "widgets/MessagePlace.h"
#include "widgets/SnackBar.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "stations/RemoteScreen.h"
#include "shell/Navigator.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace brivon {

namespace {
constexpr int settingsColumnWidth = 760;
}  // namespace

SettingsScreen::SettingsScreen(state::Container& container, QWidget* parent) : QWidget(parent) {
    setProperty("page", true);
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    back_ = new QToolButton(bar);
    back_->setObjectName(QStringLiteral("settingsBack"));
    back_->setProperty("iconButton", true);
    back_->setIcon(brivonIcon(QStringLiteral("chevron-left")));
    back_->setIconSize(QSize(24, 24));
    QPointer<SettingsScreen> self(this);
    connect(back_, &QToolButton::clicked, this, [this, &container] { container.read(navigatorKeyProvider)->pop(this); });
    title_ = styledLabel("titleLarge", bar);
    barRow->addWidget(back_);
    barRow->addWidget(title_, 1);

    // Parented at once: the sections read their language from the views above them.
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);
    column->addWidget(new AccountSection(container, content));
    column->addWidget(new LanguageSection(container, content));
    column->addWidget(new PrivacySection(container, content));
    column->addWidget(new DeviceNameSection(container, content));
    column->addWidget(new StationSection(container, content));
    // The title is left empty here and set by retranslate, as are the other texts of the screen.
    control_ = new SettingsTile(QStringLiteral("tune"), QString(), content, [&container] { RemoteScreen::open(container); });
    control_->setTrailingIcon(QStringLiteral("chevron-right"));
    column->addWidget(control_);
    column->addWidget(new OscSection(container, content));
    hint_ = styledLabel("caption", content);
    hint_->setContentsMargins(16, 8, 16, 8);
    column->addWidget(hint_);
    column->addWidget(new ConnectedDevicesSection(container, content));
    column->addWidget(settingsDivider(content, 16));
    column->addWidget(new MediaLibraryTile(container, content));
    column->addWidget(settingsDivider(content));
    column->addWidget(new AboutSection(container, content));
    column->addStretch();

    // The column keeps a readable width on wide windows.
    auto* centred = new QWidget(this);
    auto* sides = new QHBoxLayout(centred);
    sides->setContentsMargins(0, 0, 0, 0);
    // The content gets 100 of 102 shares until it reaches its maximum, and the two stretches take
    // what is left. A width of 510 splits into 5, 500 and 5; a width of 1000 gives 120, 760 and
    // 120.
    content->setMaximumWidth(settingsColumnWidth);
    sides->addStretch(1);
    sides->addWidget(content, 100);
    sides->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setProperty("plain", true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The column follows the width of the viewport, which the centring depends on and which makes
    // a horizontal scroll bar needless.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(centred);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns background filling on for its widget, so this has to come after
    // it for the page's own background to show through.
    centred->setAutoFillBackground(false);

    // The snack bar is not put in the layout. As a later child than the bar and the scroll area,
    // it is drawn above them.
    message_ = new SnackBar(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(scroll, 1);
    // The guard makes a message that arrives after the screen is gone do nothing.
    MessagePlace::install(*this, [self](const QString& text) {
        if (self) self->showMessage(text);
    });
    // Runs last because it writes to the button, labels and tile created above.
    retranslate();
    l10nSubscription_ = container.listen(l10nProvider, [this](const auto&) { retranslate(); });
}

void SettingsScreen::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    back_->setToolTip(l10n->settingsBack());
    title_->setText(l10n->settingsTitle());
    control_->titleLabel()->setText(l10n->settingsControlAnother());
    control_->setSubtitle(l10n->settingsControlAnotherSubtitle());
    hint_->setText(l10n->settingsProjectorHint());
}

void SettingsScreen::open(state::Container& container, Navigator& navigator) {
    QWidget* context = navigator.currentContext();
    // Without a current context there is no parent to read the language from, so no screen is
    // opened.
    if (!context) return;
    navigator.push(new SettingsScreen(container, context));
}

QString SettingsScreen::message() const {
    // isHidden tells whether the snack bar itself was hidden; it stays false when only a parent is
    // not on screen, so the text can still be read then.
    return message_->isHidden() ? QString() : message_->text();
}

void SettingsScreen::showMessage(const QString& text) {
    message_->showMessage(text);
}

}  // namespace brivon
