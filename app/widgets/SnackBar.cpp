/*
 * Shows a text over the bottom of a page for a set time, driven by one single-shot timer. A
 * message given to showMessage is shown at once or put in the queue; each timeout then shows the
 * next waiting one, or hides the label and emits idle. A filter on the page's resizes keeps a
 * visible message in place.
 */
#include "SnackBar.h"

#include "MessagePlace.h"

#include <QEvent>

#include <algorithm>

namespace brivon {

namespace {

constexpr int snackMargin = 24;
constexpr int snackMaxWidth = 560;

}  // namespace

SnackBar::SnackBar(QWidget* page) : QLabel(page) {
    setProperty("snackBar", true);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SnackBar::timeUp);
    page->installEventFilter(this);
    MessagePlace::install(*page, [this](const QString& text) { showMessage(text); });
}

void SnackBar::showMessage(const QString& text, std::chrono::milliseconds duration) {
    if (queued_ && timer_.isActive())
        waiting_.emplace_back(text, duration);
    else
        showNow(text, duration);
}

void SnackBar::showNow(const QString& text, std::chrono::milliseconds duration) {
    setText(text);
    // Placed on each showing, because the event filter skips page resizes while the label is
    // hidden.
    place();
    show();
    raise();
    timer_.start(duration);
    emit shown(text);
}

void SnackBar::timeUp() {
    if (!waiting_.empty()) {
        // Copied out, since pop_front destroys the entry they come from.
        const auto [text, duration] = waiting_.front();
        waiting_.pop_front();
        showNow(text, duration);
        return;
    }
    hide();
    emit idle();
}

bool SnackBar::showOn(const QWidget* view, const QString& text, std::chrono::milliseconds duration) {
    for (const QWidget* at = view; at; at = at->parentWidget())
        if (auto* bar = at->findChild<SnackBar*>(QString(), Qt::FindDirectChildrenOnly)) {
            bar->showMessage(text, duration);
            return true;
        }
    return MessagePlace::showMessage(view, text);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize && isVisible()) place();
    return QLabel::eventFilter(watched, event);
}

void SnackBar::place() {
    const QWidget* page = parentWidget();
    // A 1000 px page gives min(560, 952) = 560; a 400 px page gives 352, which leaves 24 px on
    // each side.
    const int width = std::min(snackMaxWidth, page->width() - 2 * snackMargin);
    setFixedWidth(std::max(width, 120));
    // A wrapped text takes the lines of this width: adjustSize would keep the last height.
    setFixedHeight(heightForWidth(this->width()));
    move((page->width() - this->width()) / 2, page->height() - height() - snackMargin);
}

}  // namespace brivon
