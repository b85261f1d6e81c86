/*
 * Turns key presses into the page's actions. The constructor binds the combinations to QShortcut
 * objects on the page, and an application-wide event filter notes the modifiers of the key on its
 * way. The filter sees the override question before the shortcut fires, so the handler made in
 * bind() can compare the modifiers really held with those it was bound to, and drops the key if
 * they differ. The filter also leaves Tab to a focused text field.
 */
#include "EditorShortcuts.h"

#include "net/NetGuard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

#include <array>
#include <utility>

namespace brivon {

namespace {

// The keypad modifier is left out on purpose: Qt may set it on arrow and keypad keys, and counting
// it would make the exact comparison in bind() fail for them.
constexpr Qt::KeyboardModifiers heldModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

}  // namespace

QKeySequence primaryShortcut(Qt::Key key, bool shift) {
    return QKeySequence(QKeyCombination(shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier, key));
}

QKeySequence menuShortcut(Qt::Key key) {
    return primaryShortcut(key);
}

QString shortcutText(const QKeySequence& keys) {
    return keys.toString(QKeySequence::NativeText);
}

bool focusIsTyping() {
    // Without a focused widget this is null; qobject_cast passes null through and the answer is
    // false.
    const QWidget* focus = QApplication::focusWidget();
    return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
           qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus);
}

EditorShortcuts::EditorShortcuts(QWidget* page, Actions actions) : QObject(page), page_(page), actions_(std::move(actions)) {
    // Installed on the application because the key goes to whichever widget has the focus, not to
    // the page.
    qApp->installEventFilter(this);
    const Actions& a = actions_;
    bind(primaryShortcut(Qt::Key_S), a.save);
    bind(primaryShortcut(Qt::Key_E), a.exportProject);
    bind(primaryShortcut(Qt::Key_O), a.open);
    bind(QKeySequence(Qt::Key_Space), a.togglePlay);
    bind(primaryShortcut(Qt::Key_L), a.live);
    const std::array<std::pair<Qt::Key, QPointF>, 4> arrows{
        {{Qt::Key_Left, {-1, 0}}, {Qt::Key_Right, {1, 0}}, {Qt::Key_Up, {0, -1}}, {Qt::Key_Down, {0, 1}}}};
    // Screen directions, with y growing downwards: Up gives (0, -1), and Shift+Up ten times that,
    // (0, -10).
    for (const auto& [key, offset] : arrows) {
        bind(QKeySequence(key), [this, offset] { actions_.nudge(offset); });
        bind(QKeySequence(Qt::ShiftModifier | key), [this, offset] { actions_.nudge(offset * 10); });
    }
    bind(QKeySequence(Qt::Key_Backspace), a.deleteSelected);
    bind(QKeySequence(Qt::Key_Delete), a.deleteSelected);
    // Shift+Tab arrives as Backtab. In a text field these keys never get here (see eventFilter).
    bind(QKeySequence(Qt::Key_Tab), [this] { actions_.cycleVertex(1); });
    bind(QKeySequence(Qt::ShiftModifier | Qt::Key_Backtab), [this] { actions_.cycleVertex(-1); });
    bind(QKeySequence(Qt::ShiftModifier | Qt::Key_Tab), [this] { actions_.cycleVertex(-1); });
    bind(QKeySequence(Qt::Key_Escape), [this] { actions_.setTool(CanvasTool::select); });
    const std::array<std::pair<Qt::Key, CanvasTool>, 7> tools{{{Qt::Key_V, CanvasTool::select},
                                                               {Qt::Key_H, CanvasTool::hand},
                                                               {Qt::Key_R, CanvasTool::rotate},
                                                               {Qt::Key_U, CanvasTool::shape},
                                                               {Qt::Key_P, CanvasTool::pen},
                                                               {Qt::Key_T, CanvasTool::text},
                                                               {Qt::Key_M, CanvasTool::mask}}};
    for (const auto& [key, tool] : tools) bind(QKeySequence(key), [this, tool] { actions_.setTool(tool); });
    bind(primaryShortcut(Qt::Key_Z), a.undo);
    bind(primaryShortcut(Qt::Key_Z, true), a.redo);
    // A second combination for redo, besides the primary one with Shift.
    bind(QKeySequence(Qt::ControlModifier | Qt::Key_Y), a.redo);
}

EditorShortcuts::~EditorShortcuts() {
    qApp->removeEventFilter(this);
}

bool EditorShortcuts::eventFilter(QObject* watched, QEvent* event) {
    // Shortcuts are matched while the override question goes to the focused object.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        pressed_ = static_cast<QKeyEvent*>(event)->modifiers() & heldModifiers;
    // A text field keeps Tab and Backtab: taken as an override, the key goes to the field, which
    // moves the focus as every field does. Sending the field a new Tab from a shortcut would ask
    // the shortcut map again, without end.
    if (event->type() == QEvent::ShortcutOverride && focusIsTyping()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void EditorShortcuts::bind(const QKeySequence& keys, std::function<void()> action) {
    // The page owns the shortcut; shortcuts_ only lists it.
    auto* shortcut = new QShortcut(keys, page_);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(true);
    // Only the first combination of the sequence is looked at, so a sequence of several keys would
    // be checked by its first alone.
    const Qt::KeyboardModifiers exact = keys[0].keyboardModifiers() & heldModifiers;
    connect(shortcut, &QShortcut::activated, this, [this, exact, action = std::move(action)] {
        // For Ctrl+S `exact` is Ctrl. If Ctrl+Shift+S is offered to it, pressed_ holds Ctrl and
        // Shift, the two differ and nothing is saved.
        if (pressed_ != exact || !action) return;
        guarded("[editor]", action);
    });
    shortcuts_.push_back(shortcut);
}

}  // namespace brivon
