/*
 * Gives the keyboard back to the page after a window over it closes or the page returns. It
 * remembers the last focused widget within the page, and an application-wide filter watches for
 * the hide, show and activation events that queue one restore().
 */
#include "FocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace brivon {

FocusReturn::FocusReturn(QWidget* page) : QObject(page), page_(page) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // `now` is null when the program loses the focus; the remembered widget is then kept.
        if (now && page_->isAncestorOf(now)) lastFocus_ = now;
    });
}

FocusReturn::~FocusReturn() {
    qApp->removeEventFilter(this);
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Hide && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && opensOverPage(widget)) schedule();
    } else if (watched == page_ && (type == QEvent::Show || type == QEvent::WindowActivate)) {
        schedule();
    }
    return QObject::eventFilter(watched, event);
}

bool FocusReturn::opensOverPage(const QWidget* window) const {
    const QWidget* pageWindow = page_->window();
    if (window == pageWindow) return false;
    // Climbs the whole parent chain, so a dialog opened from another dialog over the page counts
    // too.
    for (const QWidget* parent = window->parentWidget(); parent; parent = parent->parentWidget())
        if (parent == pageWindow) return true;
    return false;
}

void FocusReturn::schedule() {
    // Several events in a row lead to a single restore().
    if (scheduled_) return;
    scheduled_ = true;
    // Once the closing window is gone and the code that waited for it has run.
    QMetaObject::invokeMethod(this, [this] { restore(); }, Qt::QueuedConnection);
}

void FocusReturn::restore() {
    // Cleared before the early returns, or one skipped attempt would block later ones.
    scheduled_ = false;
    if (!page_->isVisible() || QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
    QWidget* window = page_->window();
    if (window->isMinimized()) return;
    // Another window of the program that holds the keyboard keeps it.
    const QWindow* focused = QGuiApplication::focusWindow();
    if (focused && focused->isVisible() && focused != window->windowHandle()) return;
    if (!window->isActiveWindow()) window->activateWindow();
    const QWidget* focus = window->focusWidget();
    if (focus && focus->isVisible() && page_->isAncestorOf(focus)) return;
    // The page itself stands in when the remembered widget is gone, hidden or disabled.
    QWidget* target = lastFocus_ && lastFocus_->isVisible() && lastFocus_->isEnabled() ? lastFocus_.data() : page_;
    target->setFocus(Qt::OtherFocusReason);
}

}  // namespace brivon
