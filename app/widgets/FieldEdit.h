#pragma once

#include <QObject>

#include <functional>

class QLineEdit;

namespace brivon {

// The edit of a one-line field that shows a value of an item (a layer's name, a number). The edit
// starts at the first key or at a drop, when the owner takes its target: the item and property it
// is for, whatever the field shows later. It ends when the owner submits it: on Enter, when the
// field loses the focus, and at once for a drop into a field without the focus, which no loss of
// focus would end. While the field has the focus, outside changes leave its text alone; losing the
// focus with nothing typed shows the item's current value again. Owned by the field.
class FieldEdit : public QObject {
    Q_OBJECT

public:
    struct Owner {
        // Takes the target of the edit that starts.
        std::function<void()> begin;
        // Sends the edit to its target; calls finish().
        std::function<void()> submit;
        // Shows the item's current value in the field.
        std::function<void()> refresh;
    };

    FieldEdit(QLineEdit* field, Owner owner);

    // Text typed or dropped and not yet submitted.
    bool editing() const { return editing_; }
    void finish() { editing_ = false; }
    // Whether a value from outside may replace the field's text now: never while the field has the
    // focus, unless it now stands for another item and nothing was typed; without the focus, unless
    // an edit waits.
    bool mayShow(bool anotherItem) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void begin();

    QLineEdit* field_;
    Owner owner_;
    bool editing_ = false;
};

}  // namespace brivon
