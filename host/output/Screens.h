#pragma once

#include "uiengine/ChannelValue.h"

#include <QList>
#include <QString>

class QScreen;

// The screens as outputs see them. A screen is known by its name (the monitor or connector name
// the window system gives, such as "HDMI-1"), which the app passes back to open an output on it.
// The first screen of the window system's list is the primary one; every other is external.
namespace brivon::host::screens {

QString nameOf(const QScreen* screen);
QList<QScreen*> external();
// The first screen of that name; null when none has it.
QScreen* named(const QString& name);
// One map per screen, in the window system's order: "id" and "name" (both the name), "width" and
// "height" (points), "scale" (pixels per point), "main" (the first screen only).
ui::ChannelValue::List displayList();

}  // namespace brivon::host::screens
