#pragma once

#include "uiengine/MethodChannel.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace brivon {

namespace state {
class Container;
}

// The app's end of "app.brivon/quit": before the program quits, "flush" writes the open
// project's pending saves, asking to try again over `view` while that fails, then tries the
// preferences that wait once more, and answers once the user is done with it, so the last edit
// is never lost to a quit.
class QuitRequests {
public:
    static inline const QString channelName = QStringLiteral("app.brivon/quit");

    QuitRequests(ui::Messenger messenger, state::Container& container, QPointer<QWidget> view);

private:
    ui::MethodChannel channel_;
    // Owns the flush's continuations, so that none outlives the app.
    QObject context_;
};

}  // namespace brivon
