#pragma once

#include "uiengine/Entrypoint.h"

#include <QString>

#include <functional>

namespace brivon::host {

// The host program: runs the application with the app's entrypoints and ends the process with its
// exit code once the application's own teardown is done, without the static objects' teardown.
// Paths on the command line are project archives to open, and sign-in redirect URLs go to the
// app; when an instance of this user is already running, they go to it and this one ends. When an
// instance it cannot reach holds the projects, `tellUser` (by default a message box) says so in
// the user's language and this one ends with a failure.
[[noreturn]] void runHost(int argc, char** argv, ui::Entrypoints entrypoints, std::function<void(const QString&)> tellUser = {});

}  // namespace brivon::host
