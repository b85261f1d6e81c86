/*
 * Lays out a title, a text and a hint row once, after which the setters only swap their contents.
 * The hint's icon and label sit in one widget, so they appear and vanish together.
 */
#include "WizardStepIntro.h"

#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brivon {

WizardStepIntro::WizardStepIntro(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    title_ = styledLabel("titleLarge", this);
    title_->setWordWrap(true);
    text_ = styledLabel("secondary", this);
    text_->setWordWrap(true);
    column->addWidget(title_);
    column->addWidget(text_);

    hintLine_ = new QWidget(this);
    auto* row = new QHBoxLayout(hintLine_);
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(8);
    auto* icon = new QLabel(hintLine_);
    icon->setPixmap(brivonIcon(QStringLiteral("info"), brivonColors::primary).pixmap(18, 18));
    icon->setAlignment(Qt::AlignTop);
    hint_ = new QLabel(hintLine_);
    hint_->setWordWrap(true);
    // Top alignment keeps the icon beside the first line when a long hint wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(hint_, 1);
    column->addWidget(hintLine_);
    // No hint is set yet, and a hidden widget takes no room in the layout.
    hintLine_->hide();
}

void WizardStepIntro::setTexts(const QString& title, const QString& text) {
    title_->setText(title);
    text_->setText(text);
}

void WizardStepIntro::setHint(const QString& hint) {
    hint_->setText(hint);
    hintLine_->setVisible(!hint.isEmpty());
}

}  // namespace brivon
