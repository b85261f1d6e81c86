#pragma once

#include "model/Vertex.h"

#include <QPoint>
#include <QPointF>
#include <QString>

#include <functional>
#include <vector>

class QMenu;
class QWidget;

namespace brivon {

class AppLocalizations;

// The long-press menu of a layer's vertex or a mask point: smooth (or recalculate) the curve
// through it, straighten it, remove it.
class VertexMenu {
public:
    enum class Choice { smooth, corner, remove };

    // Smooth always; corner when the point has a handle; remove when the outline has more than
    // three points.
    static std::vector<Choice> entries(const Vertex& point, std::size_t count);
    static QString label(Choice choice, const Vertex& point, const AppLocalizations& l10n);

    // Handles that run the curve through point i parallel to the line from its previous to its
    // next neighbour, each a quarter of that line long: (-hv, hv).
    static Vertex smoothed(const Vertex& stored, const std::vector<QPointF>& points, std::size_t i);

    // Pops up over `parent` (a view under a localisation scope) at the global position and
    // calls `chosen` when an entry is taken; never when the menu is dismissed or `parent` goes
    // first. The menu deletes itself when closed.
    static QMenu* show(QWidget* parent, const QPoint& globalPosition, const Vertex& point, std::size_t count,
                       std::function<void(Choice)> chosen);
};

}  // namespace brivon
