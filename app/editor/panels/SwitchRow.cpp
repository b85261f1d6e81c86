/*
 * Lays out a title, an optional subtitle and a switch, and passes the switch's toggles to one
 * callback. The callback hangs on the toggled signal, so setOn() has to silence that signal to
 * show a state without reporting it.
 */
#include "SwitchRow.h"

#include "widgets/ToggleSwitch.h"
#include "theme/ThemeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <utility>

namespace brivon {

SwitchRow::SwitchRow(std::function<void(bool)> onToggled, QWidget* parent) : QWidget(parent) {
    title_ = styledLabel("bodyMedium", this);
    subtitle_ = styledLabel("caption", this);
    subtitle_->hide();
    switch_ = new ToggleSwitch(this);
    // Called without a check, so the callback must not be an empty function.
    connect(switch_, &ToggleSwitch::toggled, this, [onToggled = std::move(onToggled)](bool on) { onToggled(on); });

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    row->addLayout(texts, 1);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
}

void SwitchRow::setTexts(const QString& title, const QString& subtitle) {
    title_->setText(title);
    subtitle_->setText(subtitle);
    // An empty subtitle is hidden rather than left as a blank line, so the title alone centres
    // against the switch.
    subtitle_->setVisible(!subtitle.isEmpty());
    // The title is a separate label, so the switch needs it as its own name for screen readers.
    switch_->setAccessibleName(title);
}

void SwitchRow::setOn(bool on) {
    if (switch_->isChecked() == on) return;
    const QSignalBlocker blocker(switch_);
    switch_->setChecked(on);
}

bool SwitchRow::isOn() const {
    return switch_->isChecked();
}

}  // namespace brivon
