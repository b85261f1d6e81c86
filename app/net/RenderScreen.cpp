/*
 * Ignores the navigator, so a call changes nothing on it.
 */
#include "RenderScreen.h"

#include <QtGlobal>

namespace brivon {

void RenderScreen::push(Navigator& navigator) {
    Q_UNUSED(navigator);
}

}  // namespace brivon
