#pragma once

#include <QLabel>
#include <QTimer>

namespace brivon {

// A screen's transient message at its bottom: one line when the screen is wide enough, else
// wrapped to its width; it hides itself after four seconds.
class SnackBar : public QLabel {
    Q_OBJECT

public:
    static constexpr int shownMs = 4000;

    explicit SnackBar(QWidget* screen);

    // Shows the text, sized against the width of `screen`.
    void showText(const QString& text);

private:
    QWidget* screen_;
    QTimer timer_;
};

}  // namespace brivon
