#pragma once

#include <QRgb>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace brivon {

class ToggleSwitch;

// One effect of the effects section: a header with the effect's icon, name, colour swatch and
// switch, and the effect's rows below it while the effect is on.
class EffectTile : public QWidget {
    Q_OBJECT

public:
    static constexpr QRgb onIcon = 0xFF42C8F5;
    static constexpr QRgb offIcon = 0xFFA8A8B0;

    // Without `onColour` the tile has no colour button.
    EffectTile(const QString& title, const QString& icon, std::function<void(bool)> onToggled,
               std::function<void(QWidget* view)> onColour, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    // The effect's state: on or off, and its colour.
    void show(bool on, std::optional<QRgb> colour);
    void setTitle(const QString& title, const QString& colourTip);

    ToggleSwitch* toggle() const { return switch_; }
    QToolButton* colourButton() const { return colour_; }
    bool isOn() const { return on_; }

private:
    void paintIcon();

    QString icon_;
    QLabel* iconLabel_;
    QLabel* title_;
    QToolButton* colour_ = nullptr;
    ToggleSwitch* switch_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    bool on_ = false;
    std::optional<QRgb> shownColour_;
};

}  // namespace brivon
