#pragma once

#include "EditButtons.h"
#include "model/Marker.h"

#include <QDialog>

class QLineEdit;

namespace brivon {

// The dialog of a timeline marker: its name and its time in seconds. It changes no scene: after
// it closes, the fields the user changed are read from it.
class MarkerDialog : public QDialog {
    Q_OBJECT

public:
    MarkerDialog(const Marker& marker, QWidget* parent);

    EditChoice choice() const { return choice_; }
    // The name was edited, or the time into another number of seconds.
    bool touched() const;
    // The marker now with an edited name (trimmed, possibly empty) and an edited time that reads
    // as seconds (not before 0).
    MarkerPtr applyTo(const Marker& current) const;

    QLineEdit* nameField() const { return name_; }
    QLineEdit* timeField() const { return time_; }
    const EditButtons& buttons() const { return buttons_; }

private:
    QString openedName_;
    QString openedTime_;
    EditChoice choice_ = EditChoice::none;
    QLineEdit* name_;
    QLineEdit* time_;
    EditButtons buttons_;
};

}  // namespace brivon
