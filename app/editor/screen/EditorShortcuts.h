#pragma once

#include "show/CanvasTool.h"

#include <QKeySequence>
#include <QObject>
#include <QPointF>

#include <functional>
#include <vector>

class QShortcut;
class QWidget;

namespace brivon {

// Fires for the key with Ctrl held, Shift exactly when asked, nothing else held; also on repeat.
QKeySequence primaryShortcut(Qt::Key key, bool shift = false);
// The hint shown beside a menu entry: the primary shortcut without Shift.
QKeySequence menuShortcut(Qt::Key key);
// "Ctrl+L", as the system writes it.
QString shortcutText(const QKeySequence& keys);
// True while the keyboard focus sits in a line edit, text edit or spin box.
bool focusIsTyping();

// The editor page's key table. Each combination fires with exactly its modifiers, again on key
// repeat, while the page is shown in the active window. A focused text field keeps the keys it
// takes itself (letters, Space, Escape, arrows, Backspace, Tab); the editing keys also ask `typing`.
class EditorShortcuts : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> save;
        std::function<void()> exportProject;
        std::function<void()> open;
        std::function<void()> togglePlay;
        std::function<void()> live;
        std::function<void(const QPointF&)> nudge;
        std::function<void()> deleteSelected;
        std::function<void(int)> cycleVertex;
        std::function<void(CanvasTool)> setTool;
        std::function<void()> undo;
        std::function<void()> redo;
    };

    EditorShortcuts(QWidget* page, Actions actions);

    ~EditorShortcuts() override;

    const std::vector<QShortcut*>& shortcuts() const { return shortcuts_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bind(const QKeySequence& keys, std::function<void()> action);

    QWidget* page_;
    // The modifiers of the key being matched: the system also offers a combination for a key
    // pressed with more modifiers than it names, which must not fire.
    Qt::KeyboardModifiers pressed_;
    Actions actions_;
    std::vector<QShortcut*> shortcuts_;
};

}  // namespace brivon
