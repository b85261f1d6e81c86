#pragma once

#include <QStringList>

namespace brivon::host {

// Of the paths the system asks the application to open, the ones that may reach the app as
// project archives: existing regular files (links followed) whose lower-cased path ends in
// ".brvn", made absolute against the current folder, in their order.
QStringList acceptedProjectPaths(const QStringList& paths);

}  // namespace brivon::host
