/*
 * Ignores the widget it is given and does nothing.
 */
#include "NotificationsScreen.h"

#include <QtGlobal>

namespace brivon {

void NotificationsScreen::open(QWidget& context) {
    Q_UNUSED(context);
}

}  // namespace brivon
