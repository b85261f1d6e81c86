#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace brivon {

class ToggleSwitch;

// A switch at the right of a title and an optional muted subtitle. A click reports the new state;
// shown states come from outside and report nothing.
class SwitchRow : public QWidget {
    Q_OBJECT

public:
    SwitchRow(std::function<void(bool)> onToggled, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle = {});
    void setOn(bool on);
    bool isOn() const;

    ToggleSwitch* toggle() const { return switch_; }
    QLabel* subtitle() const { return subtitle_; }

private:
    QLabel* title_;
    QLabel* subtitle_;
    ToggleSwitch* switch_;
};

}  // namespace brivon
