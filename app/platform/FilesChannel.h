#pragma once

#include "uiengine/MethodChannel.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace brivon {

// The app's end of "app.brivon/files": the project archives the system asks the application to
// open arrive as "openFiles" with a list of paths, which go to the callback. The host holds the
// paths that came before "ready" and sends them then.
class FilesChannel {
public:
    static inline const QString channelName = QStringLiteral("app.brivon/files");
    using OpenFiles = std::function<void(const QStringList& paths)>;

    // Installs the handler, then sends "ready" without waiting for the answer.
    FilesChannel(ui::Messenger messenger, OpenFiles onOpen);

private:
    ui::MethodChannel channel_;
    OpenFiles onOpen_;
};

}  // namespace brivon
