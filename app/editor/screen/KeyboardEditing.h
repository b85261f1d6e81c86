#pragma once

#include <QDateTime>
#include <QPointF>

#include <functional>

namespace brivon {

namespace state {
class Container;
}

// The editor page's keyboard edits of the selection. Each does nothing while `typing` answers
// true, and nothing when its target is missing.
class KeyboardEditing {
public:
    KeyboardEditing(state::Container& container, std::function<bool()> typing);

    // Moves the focused vertex, or the whole selected layer, by output pixels. The first nudge
    // after more than 3 s without one records "use.nudge".
    void nudge(const QPointF& offset);
    // Tab walks the selected layer's vertices 0 … n − 1, then none; Shift+Tab walks back.
    void cycleVertex(int delta);
    // The selected timeline clip first; else the focused vertex of a polygon of more than three
    // vertices, else the selected layer or group. A locked layer stays.
    void deleteSelected();

private:
    state::Container& container_;
    std::function<bool()> typing_;
};

}  // namespace brivon
