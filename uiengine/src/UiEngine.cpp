/*
 * Starts one named entrypoint and links it to its host through a shared message bus. The
 * constructor creates the bus and, in a widget application, a surface. run() passes the app side
 * of the bus and the surface to the chosen entrypoint and keeps the app it returns.
 */
#include "uiengine/UiEngine.h"

#include "MessengerBus.h"

#include <QApplication>

namespace brivon::ui {

namespace {
std::string text(const QString& value) {
    return value.toStdString();
}
}  // namespace

UiEngine::UiEngine(QString name, Entrypoints entrypoints)
    : name_(std::move(name)), entrypoints_(std::move(entrypoints)) {
    if (!QCoreApplication::instance())
        throw UiEngineError("[uiengine] a engine \"" + text(name_) + "\" precisa de uma QCoreApplication");
    bus_ = std::make_shared<MessengerBus>(name_);
    // Under a plain QCoreApplication the cast gives null and no surface is created, since widgets
    // need a QApplication.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        surface_ = new QWidget;
        surface_->setObjectName(name_);
    }
}

UiEngine::~UiEngine() {
    // The bus closes first, and the app goes before the widget it was given; deleting a null
    // surface does nothing.
    bus_->close();
    app_.reset();
    bus_.reset();
    delete surface_.data();
}

void UiEngine::run(const QString& entrypoint) {
    if (state_ != State::created)
        throw UiEngineError("[uiengine] a engine \"" + text(name_) + "\" já foi iniciada em \"" + text(entrypoint_) +
                            "\"");
    // An unknown name throws with state_ still created, so run() can be called again, whereas an
    // exception caught below sets failed and rules out a retry.
    const auto found = entrypoints_.find(entrypoint);
    if (found == entrypoints_.end())
        throw UiEngineError("[uiengine] ponto de entrada desconhecido: \"" + text(entrypoint) + "\"");
    entrypoint_ = entrypoint;
    try {
        app_ = found->second(AppContext{name_, entrypoint, appMessenger(), surface_.data()});
    } catch (const std::exception& error) {
        state_ = State::failed;
        bus_->close();
        throw UiEngineError("[uiengine] a engine \"" + text(name_) + "\" não iniciou em \"" + text(entrypoint) +
                            "\": " + error.what());
    }
    state_ = State::running;
}

Messenger UiEngine::hostMessenger() const {
    return Messenger(bus_, Side::host);
}

Messenger UiEngine::appMessenger() const {
    return Messenger(bus_, Side::app);
}

}  // namespace brivon::ui
