/*
 * Tracks one edit of a line field through its signals and an event filter, calling the owner's
 * begin, submit and refresh as it starts and ends.
 */
#include "FieldEdit.h"

#include <QEvent>
#include <QLineEdit>

#include <utility>

namespace brivon {

FieldEdit::FieldEdit(QLineEdit* field, Owner owner) : QObject(field), field_(field), owner_(std::move(owner)) {
    field_->installEventFilter(this);
    // textEdited fires for the user's changes only, so a setText from the owner starts no edit.
    connect(field_, &QLineEdit::textEdited, this, [this] { begin(); });
}

void FieldEdit::begin() {
    if (editing_) return;
    editing_ = true;
    owner_.begin();
}

bool FieldEdit::mayShow(bool anotherItem) const {
    if (field_->hasFocus()) return anotherItem && !editing_;
    return !editing_;
}

bool FieldEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_) return false;
    if (event->type() == QEvent::FocusOut) {
        if (editing_)
            owner_.submit();
        else
            owner_.refresh();
    } else if (event->type() == QEvent::Drop && !field_->hasFocus() && !editing_) {
        // The drop is the whole edit: taken for the item shown now, inserted, and submitted.
        const QString before = field_->text();
        // Begins before the text changes, so the target is the item shown at the drop.
        begin();
        static_cast<QObject*>(field_)->event(event);
        if (field_->text() != before)
            owner_.submit();
        else
            finish();
        // The field has already handled the drop; passing it on would insert the text twice.
        return true;
    }
    return false;
}

}  // namespace brivon
