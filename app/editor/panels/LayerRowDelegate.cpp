/*
 * Paints one row of the layers panel and maps points in it back to its parts. partRect() is the
 * single source of geometry: paint() places icons by it, partAt() hit-tests with it and
 * helpEvent() picks a tooltip through partAt(), so a part moved there moves for all three. Row
 * contents and selection come from the model by row number; just the name is read through the
 * index. Layer previews are drawn by LayerThumbnail's static paint with the shared picture store,
 * so no widget is made per row.
 */
#include "LayerRowDelegate.h"

#include "LayerListModel.h"
#include "LayerThumbnail.h"
#include "l10n/AppLocalizations.h"
#include "l10n/LocalizationScope.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace brivon {

namespace {

constexpr int button = 32;
constexpr int rowIconSize = 18;
constexpr int indent = 24;
constexpr int margin = 6;
constexpr int folderIcon = 20;
constexpr QRgb folderGround = 0xFF111114;
constexpr QRgb layerGround = 0xFF17171B;
constexpr QRgb selectedGround = 0xFF153A49;
constexpr QRgb folderAmber = 0xFFF2C14E;

// Centred vertically in the row: a 32 pixel button in a 48 pixel row starts 8 pixels below its
// top.
QRect square(int x, const QRect& row, int side) {
    return {x, row.top() + (row.height() - side) / 2, side, side};
}

// QRect::center() rounds down for an even side, hence the + 1. A box from x 262 to 293 has its
// centre at 277, so an 18 pixel icon covers 269 to 286 with 7 pixels free on both sides; without
// it the icon would sit one pixel to the left.
void drawIcon(QPainter& painter, const QString& name, QRgb colour, const QRect& box, int size = rowIconSize) {
    const QRect target(box.center().x() - size / 2 + 1, box.center().y() - size / 2 + 1, size, size);
    brivonIcon(name, colour).paint(&painter, target);
}

}  // namespace

LayerRowDelegate::LayerRowDelegate(const LayerListModel& model, ThumbnailPictures& pictures, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), pictures_(pictures) {}

// Worked from both edges inwards, in QRect's inclusive coordinates. In a row from x 0 to 299 the
// handle covers 262 to 293 and the trailing button (lock or options) 230 to 261. A folder's
// chevron covers 6 to 37, its eye 38 to 69 and its body 70 to 229. A part the row's kind lacks
// gives an empty rectangle, which partAt() relies on.
QRect LayerRowDelegate::partRect(Part part, const LayerRow& row, const QRect& r) {
    const int right = r.right() - margin;
    const QRect handle = square(right - button + 1, r, button);
    const QRect trailing = square(handle.left() - button, r, button);
    if (part == Part::handle) return handle;
    if (row.isGroup()) {
        const QRect chevron = square(r.left() + margin, r, button);
        switch (part) {
        case Part::chevron: return chevron;
        case Part::eye: return square(chevron.right() + 1, r, button);
        case Part::options: return trailing;
        case Part::body: return QRect(QPoint(chevron.right() + button + 1, r.top()), QPoint(trailing.left() - 1, r.bottom()));
        default: return {};
        }
    }
    // A layer in a folder starts 24 pixels further right: its eye covers 30 to 61 and its body
    // begins at 62, while the right-hand buttons stay in line with those of other rows.
    const int left = r.left() + margin + (row.layer->groupId ? indent : 0);
    switch (part) {
    case Part::eye: return square(left, r, button);
    case Part::lock: return trailing;
    case Part::body: return QRect(QPoint(left + button, r.top()), QPoint(trailing.left() - 1, r.bottom()));
    default: return {};
    }
}

// The buttons are tried first and what is left of the row is body. That includes the margins, a
// folder member's indent and the 8 pixel strips above and below the buttons, so a press there
// counts as one on the body.
LayerRowDelegate::Part LayerRowDelegate::partAt(const LayerRow& row, const QRect& rowRect, const QPoint& point) {
    if (!rowRect.contains(point)) return Part::none;
    // Rows of both kinds go through the same list: a part this row lacks has an empty rectangle,
    // which contains no point.
    for (const Part part : {Part::handle, Part::eye, Part::lock, Part::chevron, Part::options})
        if (partRect(part, row, rowRect).contains(point)) return part;
    return Part::body;
}

QSize LayerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), rowHeight};
}

// Name and icons share one layout pass: each branch sets where the name may start, and the text is
// drawn last in the room that remains. The painter is shared with the other rows, so its state is
// saved and restored.
void LayerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const LayerRow& row = model_.row(index.row());
    const QRect r = option.rect;
    const bool selected = model_.isSelected(index.row());
    painter->save();
    // Selection wins over the row's kind, so a selected folder loses its darker ground.
    painter->fillRect(r, QColor::fromRgba(selected ? selectedGround : row.isGroup() ? folderGround : layerGround));
    painter->setPen(QColor::fromRgba(brivonColors::divider));
    painter->drawLine(r.bottomLeft(), r.bottomRight());

    const QRgb muted = brivonColors::onSurfaceVariant;
    const QRgb strong = brivonColors::onSurface;
    int nameLeft = 0;
    // The name ends four pixels before the trailing button, which is options in a folder and lock
    // in a layer; asking for the wrong one would give an empty rectangle.
    int nameRight = partRect(row.isGroup() ? Part::options : Part::lock, row, r).left() - 4;
    QFont font = option.font;
    bool hidden = false;
    if (row.isGroup()) {
        const LayerGroup& group = *row.group;
        hidden = !group.visible;
        drawIcon(*painter, group.collapsed ? QStringLiteral("chevron-right") : QStringLiteral("chevron-down"), muted,
                 partRect(Part::chevron, row, r));
        const QRect eye = partRect(Part::eye, row, r);
        drawIcon(*painter, group.visible ? QStringLiteral("eye") : QStringLiteral("eye-off"), group.visible ? strong : muted, eye);
        const QRect folder = square(eye.right() + 5, r, folderIcon);
        drawIcon(*painter, group.collapsed ? QStringLiteral("folder") : QStringLiteral("folder-open"), folderAmber, folder, folderIcon);
        nameLeft = folder.right() + 9;
        drawIcon(*painter, QStringLiteral("more-vert"), muted, partRect(Part::options, row, r));
        font.setWeight(QFont::DemiBold);
    } else {
        const QuadMapping& layer = *row.layer;
        hidden = !layer.visible;
        const QRect eye = partRect(Part::eye, row, r);
        drawIcon(*painter, layer.visible ? QStringLiteral("eye") : QStringLiteral("eye-off"), layer.visible ? strong : muted, eye);
        const QSize tile = LayerThumbnail::tileSize(thumbnailHeight);
        // For a folder member with its eye ending at 61, the 50 by 28 tile covers 66 to 115 and
        // the name starts at 126.
        const QRect thumbnail(eye.right() + 5, r.top() + (r.height() - tile.height()) / 2, tile.width(), tile.height());
        LayerThumbnail::paint(*painter, QRectF(thumbnail), layer, pictures_);
        nameLeft = thumbnail.right() + 11;
        drawIcon(*painter, layer.locked ? QStringLiteral("lock") : QStringLiteral("lock-open"), layer.locked ? strong : muted,
                 partRect(Part::lock, row, r));
        if (selected) font.setWeight(QFont::DemiBold);
    }
    drawIcon(*painter, QStringLiteral("drag-handle"), muted, partRect(Part::handle, row, r));

    painter->setFont(font);
    painter->setPen(QColor::fromRgba(hidden ? muted : strong));
    // In a very narrow row the left end can pass the right one; the width then stays at 0 instead
    // of turning negative.
    const QRect nameRect(nameLeft, r.top(), std::max(0, nameRight - nameLeft), r.height());
    const QString name = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRect.width());
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, name);
    painter->restore();
}

bool LayerRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    const auto l10n = LocalizationScope::nearest(view);
    if (!l10n || !index.isValid()) return false;
    const LayerRow& row = model_.row(index.row());
    QString tip;
    // The lock case reads row.layer and the chevron case row.group without a check. That holds
    // because partRect() gives a lock to layer rows and a chevron to folder rows alone.
    switch (partAt(row, option.rect, event->pos())) {
    case Part::eye:
        tip = row.isGroup() ? (row.group->visible ? l10n->folderHide() : l10n->folderShow())
                            : (row.layer->visible ? l10n->layerHide() : l10n->layerShow());
        break;
    case Part::lock: tip = row.layer->locked ? l10n->layerUnlock() : l10n->layerLock(); break;
    case Part::chevron: tip = row.group->collapsed ? l10n->folderExpand() : l10n->folderCollapse(); break;
    case Part::options: tip = l10n->folderOptions(); break;
    default: break;
    }
    // Body and handle have no tip, so a tip still open from a neighbouring button is taken down.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return false;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

}  // namespace brivon
