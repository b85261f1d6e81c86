#pragma once

#include "uiengine/Entrypoint.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace brivon {

class AnalyticsObserver;
class BrivonApp;
class KelLinks;
class MethodChannelLinksPlatform;
class QuitRequests;

namespace state {
class Container;
}

// The main engine's app, started at "main": its media store, the state container with the
// analytics observer, the removal of what exports of a killed run left (UnfinishedFiles),
// analytics and notifications started without waiting, the root view on the
// engine's surface, the link router, and the links listener from the end of the first frame on.
// It owns all of them; nothing is shared with another engine.
class MainApp : public ui::AppInstance {
public:
    explicit MainApp(const ui::AppContext& context);
    ~MainApp() override;

    state::Container& container() const { return *container_; }
    BrivonApp* root() const;

private:
    void startAnalytics();
    void startPlatformAnalytics();
    void startNotifications();
    void listenForLinks(const ui::Messenger& messenger);

    // Owns the continuations of unawaited start-up work, so that none outlives the app.
    QObject context_;
    std::shared_ptr<AnalyticsObserver> observer_;
    std::unique_ptr<state::Container> container_;
    QPointer<BrivonApp> root_;
    std::unique_ptr<MethodChannelLinksPlatform> linksPlatform_;
    std::unique_ptr<KelLinks> links_;
    std::unique_ptr<QuitRequests> quitRequests_;
};

}  // namespace brivon
