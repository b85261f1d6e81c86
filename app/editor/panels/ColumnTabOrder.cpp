/*
 * Replaces Qt's own Tab handling inside one column of controls. A filter on the whole application
 * sees key presses before the focused control does; for Tab it collects the controls that can be
 * visited at that moment, sorts them by where they lie and moves the focus one place. The order is
 * not cached between presses, so controls that appear, hide or move need no registration.
 * Separately, each focus change moves a ring to the focused control, unless that control shows its
 * focus itself.
 */
#include "ColumnTabOrder.h"

#include "widgets/FocusRing.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>

#include <algorithm>

namespace brivon {

namespace {

constexpr int tabVisibleMargin = 24;

// Fields and drop-downs show their focus in their own frame.
bool showsFocusInItsFrame(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget);
}

// Climbs from the widget to the column and returns the innermost area that scrolls it. An area's
// own scroll bars are not inside its content widget, so they do not count as scrolled by it.
QScrollArea* columnScrollArea(QWidget* widget, const QWidget* column) {
    for (QWidget* at = widget->parentWidget(); at && at != column; at = at->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(at); area && area->widget() && area->widget()->isAncestorOf(widget))
            return area;
    return nullptr;
}

struct PlacedControl {
    QWidget* widget;
    QRect rect;
};

// Top to bottom; controls whose middles lie within each other's height share a row, left to right.
void sortInReadingOrder(std::vector<PlacedControl>& placed) {
    std::stable_sort(placed.begin(), placed.end(), [](const PlacedControl& a, const PlacedControl& b) {
        return a.rect.top() != b.rect.top() ? a.rect.top() < b.rect.top() : a.rect.left() < b.rect.left();
    });
    std::size_t start = 0;
    while (start < placed.size()) {
        const QRect& lead = placed[start].rect;
        std::size_t end = start + 1;
        while (end < placed.size()) {
            const QRect& next = placed[end].rect;
            // Each control is compared with the row's first one, not its neighbour, so a staircase
            // of controls does not merge into one row. With a lead at 0 to 39 (middle 19), one at
            // 10 to 29 joins it; one at 30 to 49 does not, as 19 lies above 30.
            const bool sameRow = next.center().y() <= lead.bottom() && lead.center().y() >= next.top();
            if (!sameRow) break;
            ++end;
        }
        std::stable_sort(placed.begin() + static_cast<std::ptrdiff_t>(start), placed.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const PlacedControl& a, const PlacedControl& b) { return a.rect.left() < b.rect.left(); });
        start = end;
    }
}

// A checkable button of a group: Qt takes Tab from all of the group's buttons but the focused one,
// as for radio buttons; here each segment is a stop of its own.
bool tabStopSegment(const QWidget* widget) {
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button && button->isCheckable() && (button->group() || button->autoExclusive());
}

// A click on a button leaves the keyboard where it was (on the canvas, most often).
void takeFocusFromKeysOnly(QWidget* widget) {
    if (qobject_cast<QAbstractButton*>(widget) && widget->focusPolicy() == Qt::StrongFocus) widget->setFocusPolicy(Qt::TabFocus);
}

}  // namespace

ColumnTabOrder::ColumnTabOrder(QWidget* column) : QObject(column), column_(column) {
    // Controls already here are handled now; later ones are caught in eventFilter() as they are
    // polished or given a new parent.
    for (QWidget* widget : column_->findChildren<QWidget*>()) takeFocusFromKeysOnly(widget);
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { showRing(now); });
}

ColumnTabOrder::~ColumnTabOrder() {
    qApp->removeEventFilter(this);
}

bool ColumnTabOrder::inside(const QWidget* widget) const {
    return widget && column_->isAncestorOf(widget);
}

std::vector<QWidget*> ColumnTabOrder::chain() const {
    std::vector<PlacedControl> placed;
    for (QWidget* widget : column_->findChildren<QWidget*>()) {
        // A control with a focus proxy is skipped because the proxy takes the focus: a spin box's
        // inner line edit would otherwise be a second stop for the same control.
        if (!(widget->focusPolicy() & Qt::TabFocus || tabStopSegment(widget)) || widget->focusProxy() || !widget->isVisible() ||
            !widget->isEnabled())
            continue;
        // A scrolling area is a frame, not a control; a popup is not in the column.
        if ((qobject_cast<QAbstractScrollArea*>(widget) && !showsFocusInItsFrame(widget)) || widget->window() != column_->window())
            continue;
        placed.push_back({widget, QRect(widget->mapTo(column_, QPoint(0, 0)), widget->size())});
    }
    sortInReadingOrder(placed);
    std::vector<QWidget*> order;
    order.reserve(placed.size());
    for (const PlacedControl& p : placed) order.push_back(p.widget);
    return order;
}

void ColumnTabOrder::step(bool forward) {
    const std::vector<QWidget*> order = chain();
    QWidget* focus = QApplication::focusWidget();
    // The focus may sit on a child of a listed control, which then counts as that control.
    const auto at = std::find_if(order.begin(), order.end(), [focus](QWidget* widget) {
        return widget == focus || widget->isAncestorOf(focus);
    });
    std::ptrdiff_t next;
    if (at == order.end())
        next = forward ? 0 : static_cast<std::ptrdiff_t>(order.size()) - 1;
    else
        next = (at - order.begin()) + (forward ? 1 : -1);
    // With five controls, Tab from index 4 gives 5 and Shift+Tab from index 0 gives -1; both
    // leave, or wrap to 0 and 4.
    if (next < 0 || next >= static_cast<std::ptrdiff_t>(order.size())) {
        if (leave_) return leave_();
        if (order.empty()) return;
        next = forward ? 0 : static_cast<std::ptrdiff_t>(order.size()) - 1;
    }
    QWidget* target = order[static_cast<std::size_t>(next)];
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (QScrollArea* area = columnScrollArea(target, column_)) area->ensureWidgetVisible(target, tabVisibleMargin, tabVisibleMargin);
}

bool ColumnTabOrder::ownKey(const QWidget* focus, int key) const {
    if (key == Qt::Key_Space) return qobject_cast<const QAbstractButton*>(focus) || qobject_cast<const QComboBox*>(focus);
    if (key == Qt::Key_Up || key == Qt::Key_Down) return qobject_cast<const QComboBox*>(focus);
    return false;
}

bool ColumnTabOrder::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Polish || type == QEvent::ParentChange) && watched->isWidgetType()) {
        if (auto* widget = static_cast<QWidget*>(watched); inside(widget)) takeFocusFromKeysOnly(widget);
        return false;
    }
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    QWidget* focus = QApplication::focusWidget();
    // Qt offers one key press to several objects, such as the window and the parents of a control
    // that ignores it; acting only at the focused widget keeps it to one step.
    if (watched != focus || !inside(focus)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Shift is left out of the mask because Shift+Tab steps back, while Ctrl+Tab and the like pass
    // through.
    const Qt::KeyboardModifiers held = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool tab = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && held == Qt::NoModifier;
    if (type == QEvent::ShortcutOverride) {
        // Taken from the page's key table: the key goes to the focused control.
        if (!tab && !(ownKey(focus, key->key()) && key->modifiers() == Qt::NoModifier)) return false;
        event->accept();
        return true;
    }
    // Space and the arrows go on to the control from here, while Tab is used up so that Qt does
    // not move the focus a second time.
    if (!tab) return false;
    step(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
    return true;
}

FocusRing* ColumnTabOrder::ringIn(QWidget* layer) {
    // A deleted ring leaves a null pointer, which must go before the loop calls parentWidget() on
    // it.
    std::erase_if(rings_, [](const QPointer<FocusRing>& ring) { return ring.isNull(); });
    for (const QPointer<FocusRing>& ring : rings_)
        if (ring->parentWidget() == layer) return ring;
    auto* ring = new FocusRing(layer);
    rings_.emplace_back(ring);
    return ring;
}

void ColumnTabOrder::showRing(QWidget* focus) {
    const bool ringed = inside(focus) && !showsFocusInItsFrame(focus);
    QWidget* layer = nullptr;
    if (ringed) {
        const QScrollArea* area = columnScrollArea(focus, column_);
        // Inside a scrolling area the ring belongs to the scrolled content, so it moves along with
        // the control.
        layer = area ? area->widget() : column_;
    }
    std::erase_if(rings_, [](const QPointer<FocusRing>& ring) { return ring.isNull(); });
    // With no layer, as when the focus leaves the column or enters a text field, every ring lets
    // go.
    for (const QPointer<FocusRing>& ring : rings_)
        if (ring->parentWidget() != layer) ring->follow(nullptr);
    if (layer) ringIn(layer)->follow(focus);
}

QWidget* ColumnTabOrder::ringed() const {
    for (const QPointer<FocusRing>& ring : rings_)
        if (ring && ring->isVisible()) return ring->target();
    return nullptr;
}

}  // namespace brivon
