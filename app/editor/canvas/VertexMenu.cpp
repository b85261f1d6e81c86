/*
 * Builds the pop-up menu of one outline point and computes the handles of a smoothed point. The
 * point's handles and the size of the outline decide which entries appear and how the first is
 * worded. The menu changes no point itself: it hands the choice to the caller's callback.
 */
#include "VertexMenu.h"

#include "l10n/AppLocalizations.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"

#include <QMenu>

namespace brivon {

std::vector<VertexMenu::Choice> VertexMenu::entries(const Vertex& point, std::size_t count) {
    std::vector<Choice> choices{Choice::smooth};
    if (point.hasHandles()) choices.push_back(Choice::corner);
    // With four points one can go and three remain; with three the entry is left out.
    if (count > 3) choices.push_back(Choice::remove);
    return choices;
}

QString VertexMenu::label(Choice choice, const Vertex& point, const AppLocalizations& l10n) {
    switch (choice) {
    case Choice::smooth: return point.hasHandles() ? l10n.vertexMenuRecalculate() : l10n.vertexMenuSmooth();
    case Choice::corner: return l10n.vertexMenuCorner();
    case Choice::remove: return l10n.vertexMenuRemove();
    }
    return {};
}

Vertex VertexMenu::smoothed(const Vertex& stored, const std::vector<QPointF>& points, std::size_t i) {
    const std::size_t n = points.size();
    // Covers an index past the end and an empty list, which would otherwise mean a division by
    // zero below.
    if (n == 0 || i >= n) return stored;
    // Neighbours wrap round the closed outline; adding n before subtracting 1 keeps the unsigned
    // index from underflowing at i = 0. With the previous point at (0, 0) and the next at (8, 4),
    // hv is (2, 1).
    const QPointF hv = (points[(i + 1) % n] - points[(i + n - 1) % n]) / 4;
    return stored.copyWith({.inHandle = -hv, .outHandle = hv});
}

QMenu* VertexMenu::show(QWidget* parent, const QPoint& globalPosition, const Vertex& point, std::size_t count,
                        std::function<void(Choice)> chosen) {
    const auto l10n = AppLocalizations::of(parent);
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Choice choice : entries(point, count)) {
        QIcon icon;
        switch (choice) {
        case Choice::smooth: icon = brivonIcon(QStringLiteral("curve"), brivonColors::onSurface); break;
        case Choice::corner: icon = brivonIcon(QStringLiteral("corner"), brivonColors::onSurface); break;
        case Choice::remove: icon = brivonIcon(QStringLiteral("delete"), brivonColors::error); break;
        }
        QAction* entry = menu->addAction(icon, label(choice, point, *l10n));
        entry->setData(static_cast<int>(choice));
        // The menu is the receiver: once the menu (and with it the view) is gone, nothing runs.
        QObject::connect(entry, &QAction::triggered, menu, [chosen, choice] { chosen(choice); });
    }
    // Does not wait for an answer, so whatever the callback refers to must live as long as the
    // menu.
    menu->popup(globalPosition);
    return menu;
}

}  // namespace brivon
