/*
 * Holds the layer panel's rows for the view, with names worked out once per setRows() so that
 * data() needs no localization.
 */
#include "LayerListModel.h"

#include <algorithm>
#include <utility>

namespace brivon {

void LayerListModel::setRows(std::vector<LayerRow> rows, const std::optional<QString>& selection,
                             const AppLocalizations& l10n) {
    // Names are read before the rows are moved into rows_, which leaves the argument unusable.
    QStringList names;
    for (const LayerRow& row : rows) names << (row.isGroup() ? row.group->name : row.layer->displayName(l10n));
    // Lists of different length also compare as different here.
    const bool sameKeys = std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(),
                                     [](const LayerRow& a, const LayerRow& b) { return a.key() == b.key(); });
    // A reset makes a view drop its state, such as the scroll position, so it is kept for real
    // changes of keys or order.
    if (!sameKeys) beginResetModel();
    rows_ = std::move(rows);
    names_ = std::move(names);
    selection_ = selection;
    if (!sameKeys)
        endResetModel();
    else if (!rows_.empty())
        emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
}

bool LayerListModel::isSelected(int index) const {
    if (!selection_ || index < 0 || index >= rowCount()) return false;
    const LayerRow& r = row(index);
    return (r.isGroup() ? r.group->id : r.layer->id) == *selection_;
}

int LayerListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant LayerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return names_.at(index.row());
    case KeyRole: return row(index.row()).key();
    default: return {};
    }
}

}  // namespace brivon
