#pragma once

#include <QDialog>

namespace brivon {

// A modal sheet that rises from the bottom of its view's window: dark, its top corners rounded,
// as wide as the window up to a limit. A press outside it or Escape dismisses it. A sheet that
// opens dialogs of its own (file dialogs, questions) is a frameless modal window instead, since
// the system closes popups when another window takes the focus; Escape dismisses it.
class BottomSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr QRgb background = 0xFF1F2025;
    static constexpr int cornerRadius = 24;
    static constexpr int maxWidth = 640;

    enum class Kind { popup, window };

    explicit BottomSheet(QWidget* view, Kind kind = Kind::popup);

    // A tall sheet: that share of its window's height, whatever its content asks for.
    void setHeightFraction(double fraction) { heightFraction_ = fraction; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    double heightFraction_ = 0;
};

}  // namespace brivon
