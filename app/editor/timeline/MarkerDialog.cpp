/*
 * Edits a marker's name and time as text and later puts only the edited fields on the marker it is
 * handed. Both texts are kept as they were on opening, and an edit is whatever differs from them,
 * so changes made to the other fields in the meantime survive.
 */
#include "MarkerDialog.h"

#include "LabelledField.h"
#include "TimelineTime.h"
#include "l10n/AppLocalizations.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace brivon {

namespace {

constexpr int markerDialogWidth = 360;

}  // namespace

MarkerDialog::MarkerDialog(const Marker& marker, QWidget* parent)
    : QDialog(parent), openedName_(marker.name), openedTime_(timelineTime::secondsText(marker.time)) {
    const auto l10n = AppLocalizations::of(this);
    auto* layout = beginEditDialog(*this, markerDialogWidth, l10n->timelineMarkerTitle());
    name_ = addLabelledField(*layout, l10n->timelineNameLabel(), openedName_, this);
    time_ = addLabelledField(*layout, l10n->timelineTimeSeconds(), openedTime_, this, true);
    buttons_ = makeEditButtons(*this, choice_, l10n->deleteButton());
    layout->addSpacing(4);
    layout->addLayout(buttons_.row);
}

bool MarkerDialog::touched() const {
    return name_->text() != openedName_ || (time_->text() != openedTime_ && timelineTime::parseSeconds(time_->text()));
}

MarkerPtr MarkerDialog::applyTo(const Marker& current) const {
    Marker::Changes changes;
    if (name_->text() != openedName_) changes.name = name_->text().trimmed();
    // An untouched time is not read back from its text, which may hold fewer digits than the
    // marker. Text that does not parse leaves the time alone.
    if (time_->text() != openedTime_)
        if (const auto time = timelineTime::parseSeconds(time_->text())) changes.time = std::max(*time, Duration(0));
    return current.copyWith(changes);
}

}  // namespace brivon
