/*
 * Builds the symbol's picture from an SVG file in the asset folder that the container names.
 */
#include "ProductSymbol.h"

#include "media/MediaStoreNotifier.h"
#include "state/Container.h"
#include "theme/SvgPicture.h"

namespace brivon {

QWidget* productSymbol(state::Container& container, int width, QWidget* parent) {
    return new SvgPicture(container.read(assetFolderProvider) + QStringLiteral("/brand/brivon-symbol.svg"), width, parent);
}

}  // namespace brivon
