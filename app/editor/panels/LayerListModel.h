#pragma once

#include "LayerRows.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace brivon {

class AppLocalizations;

// The rows of the layers panel for its list view, with the name each row shows and which row is
// selected. A new set of rows with the same keys in the same order only repaints.
class LayerListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { KeyRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<LayerRow> rows, const std::optional<QString>& selection, const AppLocalizations& l10n);
    const std::vector<LayerRow>& rows() const { return rows_; }
    const LayerRow& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
    bool isSelected(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<LayerRow> rows_;
    QStringList names_;
    std::optional<QString> selection_;
};

}  // namespace brivon
