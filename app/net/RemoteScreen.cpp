/*
 * Leaves the given widget untouched, so a call has no effect.
 */
#include "RemoteScreen.h"

#include <QtGlobal>

namespace brivon {

void RemoteScreen::open(QWidget& context) {
    Q_UNUSED(context);
}

}  // namespace brivon
