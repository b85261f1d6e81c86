/*
 * Shows the state handed to setRowState and turns clicks into signals, without changing the state
 * itself. The menu's entries and shownTargets_ run in parallel: the position in the box is the
 * position in the list, and that is how a choice finds its value. The owner reacts to the signals
 * and passes a new state in.
 */
#include "ProjectorRow.h"

#include "ConnectionDot.h"
#include "widgets/ElidedLabel.h"
#include "widgets/WheelOnlyWithFocus.h"
#include "l10n/AppLocalizations.h"
#include "theme/BrivonIcons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brivon {

namespace {

constexpr int nameWidth = 110;
constexpr int itemHeight = 48;
// The status line starts under the name, past the dot.
constexpr int statusIndent = 18;

}  // namespace

ProjectorRow::ProjectorRow(QString outputId, QWidget* parent) : QWidget(parent), outputId_(std::move(outputId)) {
    dot_ = new ConnectionDot(10, this);
    name_ = new ElidedLabel(QString(), this);
    name_->setFixedWidth(nameWidth);
    targets_ = new QComboBox(this);
    WheelOnlyWithFocus::install(targets_);
    auto* list = new QListView(targets_);
    list->setStyleSheet(QStringLiteral("QListView::item { min-height: %1px; padding: 0 8px; }").arg(itemHeight));
    list->setTextElideMode(Qt::ElideRight);
    targets_->setView(list);
    // The box asks for room by a fixed number of characters and not by its longest entry, so a
    // long station name cannot widen the row.
    targets_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    targets_->setMinimumContentsLength(8);
    targets_->setIconSize(QSize(16, 16));
    remove_ = new QToolButton(this);
    remove_->setProperty("compact", true);
    remove_->setAutoRaise(true);
    remove_->setIcon(brivonIcon(QStringLiteral("delete"), brivonColors::error));
    open_ = new QPushButton(this);
    open_->setStyleSheet(QStringLiteral("QPushButton { background-color: #153A49; color: #F5F5F7; min-height: 36px; "
                                        "padding: 0 14px; border-radius: 10px; font-size: 14px; }"));
    // In a dialog, push buttons become auto-default on their own, and Enter pressed elsewhere
    // could then open or close an output.
    open_->setAutoDefault(false);
    close_ = new QPushButton(this);
    close_->setProperty("variant", QStringLiteral("text"));
    close_->setStyleSheet(QStringLiteral("QPushButton { min-height: 36px; padding: 0 10px; font-size: 14px; }"));
    close_->setAutoDefault(false);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setProperty("textStyle", QStringLiteral("bodySmall"));

    // activated comes only from a choice by the user, even if it is the entry already shown.
    // Setting the index in code does not emit it, so setRowState cannot trigger targetChosen.
    connect(targets_, &QComboBox::activated, this, [this](int index) {
        // The value comes from the list and not from the label, as labels are translated and
        // change with a station's state.
        if (index >= 0 && index < int(shownTargets_.size())) emit targetChosen(shownTargets_[std::size_t(index)].value);
    });
    connect(open_, &QPushButton::clicked, this, &ProjectorRow::openPressed);
    connect(close_, &QPushButton::clicked, this, &ProjectorRow::closePressed);
    connect(remove_, &QToolButton::clicked, this, &ProjectorRow::removePressed);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(dot_);
    line->addWidget(name_);
    line->addWidget(targets_, 1);
    line->addWidget(remove_);
    line->addWidget(open_);
    line->addWidget(close_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    column->addLayout(line);
    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(statusIndent, 0, 0, 0);
    statusRow->addWidget(status_);
    column->addLayout(statusRow);
}

// May be called as often as needed with a complete state; each part of the row is set from it, so
// nothing of the earlier state remains.
void ProjectorRow::setRowState(const ProjectorRowState& state) {
    const auto l10n = AppLocalizations::of(this);
    // A link that stays open to a station that stopped answering is not shown as connected.
    dot_->setConnected(state.connected && state.status != ProjectorRowState::Status::error);
    name_->setFullText(state.name);

    // Clearing the box would take the entries away from a menu the user has open, so an equal list
    // leaves it alone.
    if (state.targets != shownTargets_) {
        const QSignalBlocker quiet(targets_);
        targets_->clear();
        for (const ProjectorTarget& target : state.targets) {
            if (target.station)
                targets_->addItem(brivonIcon(QStringLiteral("cast")), target.label);
            else
                targets_->addItem(target.label);
        }
        // Has to follow each refill, or an index would be looked up in the wrong list.
        shownTargets_ = state.targets;
    }
    const auto shown = std::find_if(shownTargets_.begin(), shownTargets_.end(),
                                    [&](const ProjectorTarget& t) { return t.value == state.shown; });
    {
        const QSignalBlocker quiet(targets_);
        // A value that is no longer offered falls back to the first entry. If the list is empty,
        // the box has no entry to select and stays at -1.
        targets_->setCurrentIndex(shown == shownTargets_.end() ? 0 : int(std::distance(shownTargets_.begin(), shown)));
    }
    // The closed box may cut the text short; the tooltip has it in full.
    targets_->setToolTip(targets_->currentText());

    remove_->setVisible(state.removable);
    remove_->setToolTip(l10n->outputRemove());
    remove_->setAccessibleName(l10n->outputRemove());
    open_->setText(l10n->projectorsOpen());
    close_->setText(l10n->projectorsClose());
    // Exactly one of the two shows, and it goes by the link alone. With connected true and status
    // error the dot is off, yet Close stays, so that the dead link can still be ended.
    open_->setVisible(!state.connected);
    close_->setVisible(state.connected);

    using Status = ProjectorRowState::Status;
    status_->setVisible(state.status != Status::none);
    status_->setText(state.statusText);
    // The last branch serves connected and also none, where the line is hidden anyway.
    const QRgb colour = state.status == Status::error        ? brivonColors::error
                        : state.status == Status::connecting ? brivonColors::onSurfaceVariant
                                                             : brivonColors::onSurface;
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(colour).name()));
}

}  // namespace brivon
