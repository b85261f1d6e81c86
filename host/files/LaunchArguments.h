#pragma once

#include <QStringList>

namespace brivon::host {

// The command line of a launch, split: sign-in redirects that the desktop entry hands over
// ("app.brivon.brivon://oauth/callback" and "…/logout", with their queries) and everything
// else, taken as file paths. Other URLs of that scheme are dropped: any program may register it.
struct LaunchArguments {
    QStringList paths;
    QStringList redirects;

    static LaunchArguments split(const QStringList& arguments);
};

}  // namespace brivon::host
