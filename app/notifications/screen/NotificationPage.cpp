#include "NotificationPage.h"

#include "l10n/L10n.h"
#include "shell/Navigator.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

namespace brivon {

NotificationPage::NotificationPage(state::Container& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    // The theme's page background.
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 12, 0);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("back"));
    back->setIcon(brivonIcon(QStringLiteral("arrow-left")));
    back->setIconSize(QSize(22, 22));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, &NotificationPage::close);
    row->addWidget(back);
    title_ = new QLabel(bar);
    title_->setTextFormat(Qt::PlainText);
    QFont font = title_->font();
    font.setPixelSize(20);
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    row->addWidget(title_, 1);
    actions_ = new QHBoxLayout();
    actions_->setSpacing(4);
    row->addLayout(actions_);
    layout_->addWidget(bar);
    back->setToolTip(l10n().notificationsBack());
}

const AppLocalizations& NotificationPage::l10n() const {
    return *container_.read(l10nProvider);
}

QString NotificationPage::title() const {
    return title_->text();
}

void NotificationPage::setTitle(const QString& title) {
    title_->setText(title);
}

QToolButton* NotificationPage::addAction(const QString& objectName, const QString& icon, const QString& tooltip) {
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setIcon(brivonIcon(icon));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    actions_->addWidget(button);
    return button;
}

void NotificationPage::addActionWidget(QWidget* widget) {
    actions_->addWidget(widget);
}

QScrollArea* NotificationPage::scrollingBody(const QString& objectName) {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(objectName);
    scroll->setProperty("page", true);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

QLabel* NotificationPage::textLabel(const QString& text, QWidget* parent, int pixelSize, QRgb colour) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(colour).name()));
    return label;
}

void NotificationPage::setScrolled(QScrollArea& body, QWidget* content) {
    content->setProperty("page", true);
    content->setAttribute(Qt::WA_StyledBackground);
    body.setWidget(content);
}

void NotificationPage::setBody(QWidget* body) {
    if (body_) {
        // Out of the page at once; deleted later, since the change may come from one of its controls.
        layout_->removeWidget(body_);
        body_->hide();
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    body_ = body;
    layout_->addWidget(body, 1);
    // At once, not with the layout's next pass, so that the page never shows without a body.
    body->show();
}

void NotificationPage::close() {
    container_.read(navigatorKeyProvider)->pop(this);
}

}  // namespace brivon
