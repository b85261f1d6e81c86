#include "SnackBar.h"

#include <algorithm>

namespace brivon {

SnackBar::SnackBar(QWidget* screen) : QLabel(screen), screen_(screen) {
    setProperty("snackBar", true);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    hide();
    timer_.setSingleShot(true);
    timer_.setInterval(shownMs);
    connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
}

void SnackBar::showText(const QString& text) {
    setText(text);
    // One line when the screen allows it; the label's padding is 16 on each side.
    ensurePolished();
    const int line = fontMetrics().horizontalAdvance(text) + 2 * 16 + 2;
    const int room = std::max(screen_->width() - 32, 200);
    setWordWrap(line > room);
    setFixedWidth(std::min(line, room));
    show();
    timer_.start();
}

}  // namespace brivon
