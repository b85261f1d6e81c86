/*
 * Answers a "flush" call only after the project's flush has completed and the waiting preferences
 * were tried.
 */
#include "QuitRequests.h"

#include "home/EditorSession.h"
#include "settings/PreferenceStore.h"
#include "state/Container.h"

namespace brivon {

QuitRequests::QuitRequests(ui::Messenger messenger, state::Container& container, QPointer<QWidget> view)
    : channel_(channelName, std::move(messenger)) {
    channel_.setMethodCallHandler([this, &container, view](ui::MethodCall call, ui::MethodResponder respond) {
        if (call.method != QLatin1String("flush")) return respond.notImplemented();
        // The container is captured by reference and must outlive this object; destroying context_
        // drops a continuation that has not run.
        flushOpenProject(view, container, &context_).then(&context_, [&container, respond] {
            // Preferences a full disk kept waiting get their last try.
            container.read(preferenceStoreProvider)->writeWaiting();
            respond.success();
        });
    });
}

}  // namespace brivon
