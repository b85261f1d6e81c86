#include "OutputWindow.h"

#include "l10n/FixedTexts.h"

#include <QCloseEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace brivon::host {

OutputWindow::OutputWindow(const QString& outputId, QScreen* screen, std::unique_ptr<QWidget> content)
    : QWidget(nullptr, screen ? Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint : Qt::Window),
      covered_(screen),
      windowed_(screen == nullptr) {
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content.release());

    if (screen) {
        // Without a window manager the screen alone is not enough: the geometry places it.
        setScreen(screen);
        setGeometry(screen->geometry());
    } else {
        setWindowTitle(fixedTexts::productName + QStringLiteral(" · ") + outputId);
        resize(windowedSize);
    }
    createUnsynced();
}

void OutputWindow::createUnsynced() {
    // A window takes the default format when its native window is made; the other windows keep
    // theirs. Outputs draw on the main thread beside the main window: none may wait for the
    // vertical sync of another.
    const QSurfaceFormat saved = QSurfaceFormat::defaultFormat();
    QSurfaceFormat unsynced = saved;
    unsynced.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(unsynced);
    create();
    QSurfaceFormat::setDefaultFormat(saved);
}

void OutputWindow::setContent(std::unique_ptr<QWidget> content) {
    QLayout* column = layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* old = item->widget()) old->deleteLater();
        delete item;
    }
    QWidget* shown = content.release();
    column->addWidget(shown);
    shown->show();
}

void OutputWindow::fitScreen() {
    if (covered_ && geometry() != covered_->geometry()) setGeometry(covered_->geometry());
}

void OutputWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // X11 has no content aspect ratio that Qt passes on, so a windowed output corrects its height
    // once the window system has applied a resize.
    // A size the window system gives back after a correction is kept, so the two never fight.
    if (windowed_ && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) && event->size() != corrected_) {
        const QSize wanted(width(), static_cast<int>(std::lround(width() * 9.0 / 16.0)));
        if (std::abs(wanted.height() - height()) > 1) {
            corrected_ = event->size();
            QTimer::singleShot(0, this, [this, wanted] { resize(wanted); });
        }
    }
    emit resized();
}

void OutputWindow::closeEvent(QCloseEvent* event) {
    emit closing();
    QWidget::closeEvent(event);
}

}  // namespace brivon::host
