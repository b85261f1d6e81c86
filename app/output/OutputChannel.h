#pragma once

#include "model/OutputState.h"
#include "uiengine/MessageChannel.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace brivon {

class AppLocalizations;

// An output engine's end of "app.brivon/output": every non-empty text is an output state for the
// on-state callback, except "dispose" (answered "disposed" once on-dispose has finished) and
// "mediaReset". Sends "ready" once its handler is installed.
class OutputChannel {
public:
    static inline const QString channelName = QStringLiteral("app.brivon/output");
    using OnState = std::function<void(OutputStatePtr state)>;
    using OnDone = std::function<QFuture<void>()>;

    OutputChannel(ui::Messenger messenger, std::shared_ptr<const AppLocalizations> l10n, OnState onState,
                  OnDone onDispose, OnDone onMediaReset);

private:
    void handle(const QString& message, const ui::MessageResponder& respond);
    // Replies once the callback's work has finished, whether or not it failed.
    void replyWhenDone(const OnDone& callback, const QString& message, const QString& reply,
                       const ui::MessageResponder& respond);

    ui::MessageChannel channel_;
    std::shared_ptr<const AppLocalizations> l10n_;
    OnState onState_;
    OnDone onDispose_;
    OnDone onMediaReset_;
    // Owns the replies still waiting for a callback's work.
    QObject context_;
};

}  // namespace brivon
