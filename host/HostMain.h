#pragma once

#include "uiengine/Entrypoint.h"

namespace brivon::host {

// The host program: runs the application with the app's entrypoints and returns its exit code.
// Paths on the command line are project archives to open, and sign-in redirect URLs go to the
// app; when an instance of this user is already running, they go to it and this one ends.
int runHost(int argc, char** argv, ui::Entrypoints entrypoints);

}  // namespace brivon::host
