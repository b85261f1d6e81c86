/*
 * Supplies the one shared empty paint and the localised name for a paint's kind.
 */
#include "PaintSource.h"

#include "LibraryPaint.h"
#include "l10n/AppLocalizations.h"

namespace brivon {

const std::shared_ptr<const NonePaint>& NonePaint::instance() {
    // The constructor is private, so std::make_shared could not call it; the static is built once,
    // on the first call.
    static const std::shared_ptr<const NonePaint> none(new NonePaint());
    return none;
}

QString PaintSource::defaultName(const AppLocalizations& l10n) const {
    switch (kind_) {
    case PaintKind::none: return l10n.paintNameEmpty();
    case PaintKind::color: return l10n.paintNameColor();
    case PaintKind::assetVideo: return l10n.paintNameTestVideo();
    case PaintKind::library:
        // The kind was just matched, so as() cannot answer nullptr here.
        return as<LibraryPaint>()->libraryKind == LibraryKind::image ? l10n.paintNameImage() : l10n.paintNameVideo();
    case PaintKind::image: return l10n.paintNameImage();
    case PaintKind::video: return l10n.paintNameVideo();
    case PaintKind::text: return l10n.paintNameText();
    }
    return {};
}

}  // namespace brivon
