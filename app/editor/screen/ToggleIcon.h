#pragma once

#include <QToolButton>

namespace brivon {

// A view toggle of the canvas toolbar: the accent-coloured icon on a dark accent background while
// on, a grey icon without background while off.
class ToggleIcon : public QToolButton {
    Q_OBJECT

public:
    ToggleIcon(const QString& iconName, const QString& tip, bool value, std::function<void()> onTap, QWidget* parent);

    bool value() const { return value_; }
    void setValue(bool value);

private:
    QString iconName_;
    bool value_;
};

}  // namespace brivon
