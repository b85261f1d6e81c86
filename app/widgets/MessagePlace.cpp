/*
 * Keeps each message place as a child object of its view and finds the nearest by climbing the
 * parent widgets, so the object tree is the only registry and a place is destroyed with its view.
 */
#include "MessagePlace.h"

#include <QWidget>

#include <utility>

namespace brivon {

namespace {

MessagePlace* placeOn(const QWidget& view) {
    // A recursive search would also find the places of nested views and take them for this view's
    // own.
    return view.findChild<MessagePlace*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

MessagePlace::MessagePlace(QWidget& view, Show show) : QObject(&view), show_(std::move(show)) {}

void MessagePlace::install(QWidget& view, Show show) {
    if (MessagePlace* place = placeOn(view))
        place->show_ = std::move(show);
    else
        new MessagePlace(view, std::move(show));
}

bool MessagePlace::showMessage(const QWidget* view, const QString& text) {
    for (; view; view = view->parentWidget())
        if (const MessagePlace* place = placeOn(*view)) {
            place->show_(text);
            return true;
        }
    return false;
}

QWidget* MessagePlace::nearestHost(QWidget* view) {
    for (; view; view = view->parentWidget())
        if (placeOn(*view)) return view;
    return nullptr;
}

}  // namespace brivon
