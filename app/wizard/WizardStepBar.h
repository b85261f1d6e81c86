#pragma once

#include "WizardStep.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

namespace brivon {

// Five numbered circles joined by lines, each followed by its step's label: the current step and
// those before it in the accent colour, later ones muted. Compact, only the current step's label
// shows.
class WizardStepBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor accentColour MEMBER accent_)
    Q_PROPERTY(QColor mutedColour MEMBER muted_)
    Q_PROPERTY(QColor labelColour MEMBER label_)
    Q_PROPERTY(QColor dimLabelColour MEMBER dimLabel_)

public:
    explicit WizardStepBar(QWidget* parent = nullptr);

    void setStep(WizardStep step);
    void setLabels(QStringList labels);
    void setCompact(bool compact);
    // The labels drawn, in step order.
    QStringList shownLabels() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WizardStep step_ = WizardStep::projector;
    QStringList labels_;
    bool compact_ = false;
    QColor accent_;
    QColor muted_;
    QColor label_;
    QColor dimLabel_;
};

}  // namespace brivon
