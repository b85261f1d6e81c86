/*
 * Keeps a set of the actions now in progress; taking a turn adds the action's name and destroying
 * the turn removes it.
 */
#include "DialogTurn.h"

#include <QApplication>
#include <QDebug>
#include <QSet>
#include <QWidget>

namespace brivon {

namespace {

QSet<QString>& heldTurns() {
    static QSet<QString> held;
    return held;
}

}  // namespace

DialogTurn::Held DialogTurn::take(const QString& action) {
    if (heldTurns().contains(action)) {
        qDebug().noquote() << "[brivon] pedido repetido ignorado enquanto o primeiro está aberto:" << action;
        if (QWidget* open = QApplication::activeModalWidget()) {
            open->raise();
            open->activateWindow();
        }
        return nullptr;
    }
    heldTurns().insert(action);
    // The constructor is private, so std::make_shared could not call it.
    return Held(new DialogTurn(action));
}

DialogTurn::DialogTurn(QString action) : action_(std::move(action)) {}

DialogTurn::~DialogTurn() {
    // Runs when the last shared copy goes, which frees the action for the next request.
    heldTurns().remove(action_);
}

}  // namespace brivon
