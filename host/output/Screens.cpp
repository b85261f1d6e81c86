/*
 * Reads the window system's screen list afresh on every call and keeps nothing; the ids in
 * displayList and the lookup in named both go through nameOf, so they match.
 */
#include "Screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace brivon::host::screens {

QString nameOf(const QScreen* screen) {
    return screen->name();
}

QList<QScreen*> external() {
    // Of three screens this leaves the second and third; with one screen or none the list is
    // empty.
    return QGuiApplication::screens().mid(1);
}

QScreen* named(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens())
        if (nameOf(screen) == name) return screen;
    return nullptr;
}

ui::ChannelValue::List displayList() {
    ui::ChannelValue::List list;
    const auto all = QGuiApplication::screens();
    for (const QScreen* screen : all) {
        const QRect frame = screen->geometry();
        ui::ChannelValue::Map entry;
        entry.emplace(QStringLiteral("id"), nameOf(screen));
        entry.emplace(QStringLiteral("name"), nameOf(screen));
        entry.emplace(QStringLiteral("width"), static_cast<double>(frame.width()));
        entry.emplace(QStringLiteral("height"), static_cast<double>(frame.height()));
        entry.emplace(QStringLiteral("scale"), screen->devicePixelRatio());
        // first() needs a list that is not empty, which holds inside this loop.
        entry.emplace(QStringLiteral("main"), screen == all.first());
        list.emplace_back(std::move(entry));
    }
    return list;
}

}  // namespace brivon::host::screens
