/*
 * Builds a sheet with one clickable row per entry and runs it modally. The rows share one optional
 * result that lives in the calling function: a click stores its action there and accepts the
 * sheet, which ends the wait. The result is handed back only when the sheet was accepted.
 */
#include "ActionSheet.h"

#include "BottomSheet.h"
#include "DialogHome.h"
#include "ElidedLabel.h"
#include "ListRow.h"
#include "ModalDialog.h"
#include "theme/BrivonIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brivon {

namespace {

constexpr int rowHeight = 48;
constexpr int rowHeightWithSubtitle = 64;
constexpr int iconSize = 22;

// Builds one row, owned by the sheet. The callback copies the action text but refers to chosen, so
// that variable has to outlive the row.
QWidget* entryRow(const ActionSheetEntry& entry, BottomSheet* sheet, std::optional<QString>& chosen) {
    auto* row = new ListRow(
        [sheet, &chosen, action = entry.action] {
            // Stored before accept(), so the answer is in place when the wait ends.
            chosen = action;
            sheet->accept();
        },
        sheet);
    row->setFixedHeight(entry.subtitle.isEmpty() ? rowHeight : rowHeightWithSubtitle);
    row->setAccessibleName(entry.title);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(16);
    const QRgb colour = entry.destructive ? brivonColors::error : brivonColors::onSurface;
    if (!entry.icon.isEmpty()) {
        auto* icon = new QLabel(row);
        icon->setFixedSize(iconSize, iconSize);
        // Rendered for the screen's pixel ratio: at a ratio of 2 the 22 logical pixels become 44
        // real ones.
        icon->setPixmap(brivonIcon(entry.icon, colour).pixmap(QSize(iconSize, iconSize), row->devicePixelRatioF()));
        layout->addWidget(icon);
    }
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    // This stretch and its twin below the texts centre one or two lines vertically in the fixed
    // row height.
    lines->addStretch();
    auto* title = new ElidedLabel(entry.title, row);
    title->setProperty("textStyle", QStringLiteral("bodyMedium"));
    if (entry.destructive) title->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(colour).name()));
    lines->addWidget(title);
    if (!entry.subtitle.isEmpty()) {
        auto* subtitle = new ElidedLabel(entry.subtitle, row);
        subtitle->setProperty("textStyle", QStringLiteral("caption"));
        lines->addWidget(subtitle);
    }
    lines->addStretch();
    layout->addLayout(lines, 1);
    return row;
}

}  // namespace

std::optional<QString> showActionSheet(QWidget* view, const std::vector<ActionSheetEntry>& entries,
                                       const QString& heading) {
    // Declared before the sheet and so destroyed after it, which keeps the reference held by the
    // rows valid for the sheet's whole life.
    std::optional<QString> chosen;
    ModalDialog<BottomSheet> sheet(new BottomSheet(DialogHome::of(view)));
    sheet.answerTo(view);
    auto* column = new QVBoxLayout(sheet.get());
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(0);
    if (!heading.isEmpty()) {
        auto* title = new ElidedLabel(heading, sheet.get());
        title->setProperty("textStyle", QStringLiteral("labelLarge"));
        title->setContentsMargins(24, 4, 24, 12);
        column->addWidget(title);
    }
    for (const ActionSheetEntry& entry : entries) column->addWidget(entryRow(entry, sheet.get(), chosen));
    if (!sheet.exec()) return std::nullopt;
    return chosen;
}

}  // namespace brivon
