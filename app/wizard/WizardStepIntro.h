#pragma once

#include <QWidget>

class QLabel;

namespace brivon {

// A step's numbered title, its explanation under it and, when set, a hint line with an
// information icon.
class WizardStepIntro : public QWidget {
    Q_OBJECT

public:
    explicit WizardStepIntro(QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& text);
    // An empty hint hides the line.
    void setHint(const QString& hint);

private:
    QLabel* title_;
    QLabel* text_;
    QWidget* hintLine_;
    QLabel* hint_;
};

}  // namespace brivon
