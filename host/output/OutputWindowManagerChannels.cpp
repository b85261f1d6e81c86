// The display and files channels of the output-window manager.
#include "OutputWindowManager.h"

#include "Screens.h"

#include "files/ProjectPaths.h"

namespace brivon::host {

namespace {
const QString outputIdKey = QStringLiteral("outputId");

// Missing or ill-typed arguments are never an error: they count as absent.
QString outputIdOf(const ui::ChannelValue& arguments) {
    // Opening or closing without an id thus means "out-1", while setScene reads the id itself and
    // ignores a call that has none.
    return arguments.value(outputIdKey).asString().value_or(QStringLiteral("out-1"));
}
}  // namespace

// Each call gets one answer: listDisplays and unknown methods answer in their own branch and
// return, the others reach the empty success at the end. That success does not tell whether a
// window opened or a state was taken.
void OutputWindowManager::handleDisplayCall(const ui::MethodCall& call, const ui::MethodResponder& respond) {
    const ui::ChannelValue& arguments = call.arguments;
    if (call.method == QLatin1String("ready")) {
        appReady(arguments);
    } else if (call.method == QLatin1String("setScene")) {
        setScene(arguments);
    } else if (call.method == QLatin1String("openOutput")) {
        openWindow(outputIdOf(arguments), arguments.value(QStringLiteral("displayId")).asString());
    } else if (call.method == QLatin1String("closeOutput")) {
        closeWindow(outputIdOf(arguments));
    } else if (call.method == QLatin1String("listDisplays")) {
        respond.success(screens::displayList());
        return;
    } else {
        respond.notImplemented();
        return;
    }
    respond.success();
}

void OutputWindowManager::appReady(const ui::ChannelValue& arguments) {
    // Set before the loop, or sendToApp would drop the messages sent there. Outputs opened earlier
    // had theirs dropped, so every open output is reported now from the values reportSize kept.
    appReady_ = true;
    const auto root = arguments.value(QStringLiteral("mediaRoot")).asString();
    // A missing or empty root leaves the one from before in place.
    if (root && !root->isEmpty()) mediaRoot_ = *root;
    for (const auto& [id, output] : outputs_) {
        auto connected = output->connected;
        connected.insert_or_assign(outputIdKey, id);
        sendToApp(QStringLiteral("displayConnected"), connected);
    }
}

void OutputWindowManager::setScene(const ui::ChannelValue& arguments) {
    const auto id = arguments.value(outputIdKey).asString();
    const auto json = arguments.value(QStringLiteral("json")).asString();
    if (!id || !json) return;
    // Stored before the lookup, so a state set for a closed output waits until openWindow sends
    // it.
    lastScenes_.insert_or_assign(*id, *json);
    const auto found = outputs_.find(*id);
    if (found != outputs_.end()) found->second->sink->send(*json);
}

void OutputWindowManager::sendToApp(const QString& method, const ui::ChannelValue& arguments) {
    // Nothing reaches the app before it says "ready".
    if (appReady_ && displayChannel_) displayChannel_->invokeMethod(method, arguments, {});
}

void OutputWindowManager::handleFilesCall(const ui::MethodCall& call, const ui::MethodResponder& respond) {
    if (call.method == QLatin1String("ready")) {
        filesReady_ = true;
        sendFiles();
    }
    respond.success();
}

void OutputWindowManager::openFiles(const QStringList& paths) {
    const QStringList accepted = acceptedProjectPaths(paths);
    if (accepted.isEmpty()) return;
    // Paths add up until the app listens: two calls with one accepted file each before "ready"
    // leave as one message with two paths.
    pendingFiles_.append(accepted);
    sendFiles();
}

void OutputWindowManager::sendFiles() {
    // Files sent before the app listens on the channel would be lost.
    if (!filesChannel_ || !filesReady_ || pendingFiles_.isEmpty()) return;
    ui::ChannelValue::List paths;
    for (const QString& path : std::as_const(pendingFiles_)) paths.emplace_back(path);
    // The message already holds its own list, and clearing keeps a later call from sending these
    // paths again.
    pendingFiles_.clear();
    filesChannel_->invokeMethod(QStringLiteral("openFiles"), paths, {});
}

}  // namespace brivon::host
