#pragma once

#include "uiengine/Messenger.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class QWidget;

namespace brivon::ui {

// The two entrypoints the host starts: the main window's app and an output window's app.
inline constexpr char mainEntrypoint[] = "main";
inline constexpr char outputEntrypoint[] = "outputMain";

// What an entrypoint leaves running in its engine: that engine's app, with every service the app
// keeps per engine (state container, media store, video pool, language in effect...). The app
// library subclasses it; the engine owns it and destroys it when the engine is disposed.
class AppInstance {
public:
    AppInstance() = default;
    AppInstance(const AppInstance&) = delete;
    AppInstance& operator=(const AppInstance&) = delete;
    virtual ~AppInstance() = default;
};

// What an entrypoint learns about its engine.
struct AppContext {
    QString engineName;
    QString entrypoint;
    // The app's end of the engine's channels.
    Messenger messenger;
    // Where the app puts its views: an empty widget that the engine owns and the host shows
    // (EngineView). It outlives the app instance. Null when the process has no widgets (a
    // QCoreApplication).
    QWidget* surface = nullptr;
};

// Starts the app in a fresh engine and returns what keeps running (null when nothing does).
// Start-up work that continues asynchronously belongs to the returned instance, so it stops with
// it. Throwing means the engine did not start.
using Entrypoint = std::function<std::unique_ptr<AppInstance>(const AppContext& context)>;

// An app library's entrypoints by name. The library hands this table to the host, which gives it
// to each engine it creates.
using Entrypoints = std::map<QString, Entrypoint>;

}  // namespace brivon::ui
