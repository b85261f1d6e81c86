#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace brivon {

// A whole number between two limits: a muted label above minus, the value and plus. Each button
// is enabled only while it can move the value, and reports the value it would give.
class MeshStepper : public QWidget {
    Q_OBJECT

public:
    MeshStepper(int min, int max, std::function<void(int)> onChanged, QWidget* parent = nullptr);

    void setValue(int value);
    int value() const { return value_; }
    void setLabel(const QString& label, const QString& fewer, const QString& more);

    QToolButton* minusButton() const { return minus_; }
    QToolButton* plusButton() const { return plus_; }
    QLabel* valueText() const { return valueText_; }

private:
    int min_;
    int max_;
    int value_;
    QLabel* label_;
    QToolButton* minus_;
    QLabel* valueText_;
    QToolButton* plus_;
};

}  // namespace brivon
