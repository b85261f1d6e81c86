/*
 * Marks pages with a child object and finds a dialog's parent by climbing from its opener to the
 * first marked widget or window.
 */
#include "DialogHome.h"

#include <QWidget>

namespace brivon {

namespace {

bool isHome(const QWidget& widget) {
    return widget.isWindow() || widget.findChild<DialogHome*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

DialogHome::DialogHome(QWidget& page) : QObject(&page) {}

void DialogHome::install(QWidget& page) {
    // Installing twice on one page leaves a single marker.
    if (!page.findChild<DialogHome*>(QString(), Qt::FindDirectChildrenOnly)) new DialogHome(page);
}

QWidget* DialogHome::of(QWidget* opener) {
    for (QWidget* widget = opener; widget; widget = widget->parentWidget())
        if (isHome(*widget)) return widget;
    return nullptr;
}

}  // namespace brivon
