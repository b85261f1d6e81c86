#pragma once

#include <QWidget>

class QAbstractButton;
class QBoxLayout;

namespace brivon {

// A step's buttons side by side while they fit at their natural width, else one under another
// across the whole width, so that no label is cut.
class WizardButtonRow : public QWidget {
    Q_OBJECT

public:
    explicit WizardButtonRow(QWidget* parent = nullptr);

    void addButton(QAbstractButton* button);

protected:
    // Labels and shown buttons change their widths: the layout asks again.
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    // The stretch after the buttons while they stand side by side; -1 while stacked.
    int stretchIndex() const;

    QBoxLayout* row_;
    int spacing_ = 10;
};

}  // namespace brivon
