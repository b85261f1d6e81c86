/*
 * Runs the library grid in a modal sheet, where a pick stores the effect and accepts the sheet,
 * which ends exec().
 */
#include "PickLibraryEffect.h"

#include "LibraryGrid.h"
#include "widgets/BottomSheet.h"
#include "widgets/DialogHome.h"
#include "widgets/ModalDialog.h"
#include "widgets/SnackBar.h"

#include <QPointer>
#include <QVBoxLayout>

namespace brivon {

std::optional<LibraryEffectPtr> pickLibraryEffect(QWidget* view, state::Container& container) {
    std::optional<LibraryEffectPtr> picked;
    ModalDialog<BottomSheet> sheet(new BottomSheet(DialogHome::of(view)));
    sheet.answerTo(view);
    sheet->setHeightFraction(0.85);
    // A failed download is told in the open sheet.
    new SnackBar(sheet.get());
    auto* column = new QVBoxLayout(sheet.get());
    column->setContentsMargins(0, 16, 0, 0);
    auto* grid = new LibraryGrid(
        container,
        [&picked, open = QPointer<BottomSheet>(sheet.get())](const LibraryEffectPtr& effect) {
            // A pick can come from a download that finishes late. picked lives on this function's
            // stack, so it must not be written once the sheet is gone.
            if (!open) return;
            picked = effect;
            open->accept();
        },
        std::nullopt, true, sheet.get());
    column->addWidget(grid);
    if (!sheet.exec()) return std::nullopt;
    return picked;
}

}  // namespace brivon
