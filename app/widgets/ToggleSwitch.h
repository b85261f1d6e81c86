#pragma once

#include "theme/BrivonColors.h"

#include <QAbstractButton>
#include <QColor>

namespace brivon {

// An on/off switch: a rounded track with a round knob at the end that says which. Checkable;
// `toggled` follows clicks and setChecked alike, so views block signals while they show a value.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor onColor MEMBER onColor_)
    Q_PROPERTY(QColor offColor MEMBER offColor_)

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor onColor_ = QColor::fromRgba(brivonColors::primary);
    QColor offColor_ = QColor::fromRgba(brivonColors::outlineVariant);
};

}  // namespace brivon
