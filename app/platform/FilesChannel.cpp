/*
 * Passes the paths of the host's "openFiles" calls to the callback as one list, and answers other
 * methods without acting on them.
 */
#include "FilesChannel.h"

namespace brivon {

FilesChannel::FilesChannel(ui::Messenger messenger, OpenFiles onOpen)
    : channel_(channelName, std::move(messenger)), onOpen_(std::move(onOpen)) {
    channel_.setMethodCallHandler([this](ui::MethodCall call, ui::MethodResponder respond) {
        // Answered first: the callback may start work that outlives the call.
        respond.success();
        if (call.method != QLatin1String("openFiles")) return;
        QStringList paths;
        // Entries that are not text are skipped, and the callback runs even when no path is left.
        for (const ui::ChannelValue& path : call.arguments.list())
            if (auto text = path.asString()) paths.append(*text);
        if (onOpen_) onOpen_(paths);
    });
    channel_.invokeMethod(QStringLiteral("ready"), {}, ui::MethodChannel::ReplyCallback{});
}

}  // namespace brivon
