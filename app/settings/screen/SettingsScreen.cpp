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
#include "editor/controls/MessagePlace.h"
#include "editor/controls/SnackBar.h"
#include "l10n/AppLocalizations.h"
#include "net/RemoteScreen.h"
#include "shell/Navigator.h"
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
    setAttribute(Qt::WA_StyledBackground);
    const auto l10n = AppLocalizations::of(parent ? parent : this);

    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("settingsBack"));
    back->setProperty("iconButton", true);
    back->setIcon(brivonIcon(QStringLiteral("chevron-left")));
    back->setIconSize(QSize(24, 24));
    back->setToolTip(l10n->settingsBack());
    QPointer<SettingsScreen> self(this);
    connect(back, &QToolButton::clicked, this, [this, &container] { container.read(navigatorKeyProvider)->pop(this); });
    QLabel* title = styledLabel("titleLarge", bar);
    title->setText(l10n->settingsTitle());
    barRow->addWidget(back);
    barRow->addWidget(title, 1);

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
    auto* control = new SettingsTile(QStringLiteral("tune"), l10n->settingsControlAnother(), content, [&container] {
        RemoteScreen::open(container);
    });
    control->setSubtitle(l10n->settingsControlAnotherSubtitle());
    control->setTrailingIcon(QStringLiteral("chevron-right"));
    column->addWidget(control);
    column->addWidget(new OscSection(container, content));
    QLabel* hint = styledLabel("caption", content);
    hint->setText(l10n->settingsProjectorHint());
    hint->setContentsMargins(16, 8, 16, 8);
    column->addWidget(hint);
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
    content->setMaximumWidth(settingsColumnWidth);
    sides->addStretch(1);
    sides->addWidget(content, 100);
    sides->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setProperty("plain", true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(centred);
    scroll->viewport()->setAutoFillBackground(false);
    centred->setAutoFillBackground(false);

    message_ = new SnackBar(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(scroll, 1);
    MessagePlace::install(*this, [self](const QString& text) {
        if (self) self->showMessage(text);
    });
}

void SettingsScreen::open(state::Container& container, Navigator& navigator) {
    QWidget* context = navigator.currentContext();
    if (!context) return;
    navigator.push(new SettingsScreen(container, context));
}

QString SettingsScreen::message() const {
    return message_->isHidden() ? QString() : message_->text();
}

void SettingsScreen::showMessage(const QString& text) {
    message_->showMessage(text);
}

}  // namespace brivon
