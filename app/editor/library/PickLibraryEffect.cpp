#include "PickLibraryEffect.h"

#include "LibraryGrid.h"
#include "widgets/BottomSheet.h"
#include "widgets/SnackBar.h"

#include <QPointer>
#include <QVBoxLayout>

namespace brivon {

std::optional<LibraryEffectPtr> pickLibraryEffect(QWidget* view, state::Container& container) {
    std::optional<LibraryEffectPtr> picked;
    QPointer<BottomSheet> sheet = new BottomSheet(view);
    sheet->setHeightFraction(0.85);
    // A failed download is told in the open sheet.
    new SnackBar(sheet);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 16, 0, 0);
    auto* grid = new LibraryGrid(
        container,
        [&picked, sheet](const LibraryEffectPtr& effect) {
            if (!sheet) return;
            picked = effect;
            sheet->accept();
        },
        std::nullopt, true, sheet);
    column->addWidget(grid);
    sheet->exec();
    if (!sheet) return std::nullopt;
    delete sheet.data();
    return picked;
}

}  // namespace brivon
