#pragma once

#include "uiengine/Entrypoint.h"
#include "uiengine/Messenger.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <stdexcept>

namespace brivon::ui {

class MessengerBus;

// An engine that does not start, or is used out of turn.
class UiEngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One instance of the app, started at a named entrypoint ("main" for the main window,
// "outputMain" for each output window that the app draws itself). Several engines live in one
// process, all on the main thread, and share nothing but files and channel messages.
//
// Ownership. An engine owns exactly two things: the bus of its channels (the handlers of both
// ends and the deliveries still waiting) and the AppInstance its entrypoint returned. Everything
// the app keeps per engine, its state container first of all, lives inside that instance, which
// the app library defines; so this library needs nothing of the app's, the app library depends on
// it and not the reverse, and no two engines can share a service by accident. Disposing the
// engine closes its channels first (waiting deliveries are dropped, so no callback reaches an app
// that is being destroyed), then destroys the app instance. Channel objects that outlive their
// engine are inert.
//
// Entrypoints. A shared library cannot export a C function named `main`, and symbols looked up
// by name would hide mistakes until run time; the app library instead hands over a table of
// entrypoints by name (Entrypoints), which the host gives to each engine it creates. run() looks
// the name up in it.
class UiEngine {
public:
    // Needs the application object: deliveries go through its event loop.
    UiEngine(QString name, Entrypoints entrypoints);
    UiEngine(const UiEngine&) = delete;
    UiEngine& operator=(const UiEngine&) = delete;
    ~UiEngine();

    const QString& name() const { return name_; }

    // Runs the entrypoint of that name, once per engine. An unknown name throws UiEngineError and
    // leaves the engine as it was; an entrypoint that throws leaves it failed, its channels closed,
    // and throws UiEngineError with the entrypoint's message.
    void run(const QString& entrypoint);
    bool isRunning() const { return state_ == State::running; }
    // The entrypoint that run() started, empty before.
    const QString& entrypoint() const { return entrypoint_; }

    // The widget the app's views go in (null without a QApplication). EngineView shows it.
    QWidget* surface() const { return surface_; }

    // The host's end and the app's end of this engine's channels.
    Messenger hostMessenger() const;
    Messenger appMessenger() const;

private:
    enum class State { created, running, failed };

    QString name_;
    Entrypoints entrypoints_;
    std::shared_ptr<MessengerBus> bus_;
    std::unique_ptr<AppInstance> app_;
    QPointer<QWidget> surface_;
    QString entrypoint_;
    State state_ = State::created;
};

}  // namespace brivon::ui
