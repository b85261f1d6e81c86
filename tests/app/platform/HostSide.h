#pragma once

// The host's end of an engine's channels, as a test plays it: every call and message the app
// sends is recorded and answered, and the host's own calls wait for their replies.
#include "TestSupport.h"

#include "uiengine/MessageChannel.h"
#include "uiengine/MethodChannel.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brivon::testing {

class HostMethodChannel {
public:
    // Answers every call with `answer`'s reply; success with null unless a test says otherwise.
    std::function<ui::MethodReply(const ui::MethodCall&)> answer = [](const ui::MethodCall&) {
        return ui::MethodReply::success();
    };
    std::vector<ui::MethodCall> calls;

    HostMethodChannel(const ui::Messenger& host, const QString& name) : channel_(name, host) {
        channel_.setMethodCallHandler([this](ui::MethodCall call, ui::MethodResponder respond) {
            calls.push_back(call);
            respond.reply(answer(call));
        });
    }

    std::vector<ui::MethodCall> callsOf(const QString& method) const {
        std::vector<ui::MethodCall> found;
        for (const ui::MethodCall& call : calls)
            if (call.method == method) found.push_back(call);
        return found;
    }

    bool waitForCall(const QString& method, std::size_t count = 1) {
        return runUntil([&] { return callsOf(method).size() >= count; });
    }

    // Calls the app and waits for its reply.
    ui::MethodReply invoke(const QString& method, const ui::ChannelValue& arguments = {}) {
        auto reply = std::make_shared<std::optional<ui::MethodReply>>();
        channel_.invokeMethod(method, arguments, [reply](ui::MethodReply answer) { *reply = std::move(answer); });
        EXPECT_TRUE(runUntil([&] { return reply->has_value(); })) << method.toStdString() << " got no reply";
        return reply->value_or(ui::MethodReply::notImplemented());
    }

private:
    ui::MethodChannel channel_;
};

// The host's end of "app.brivon/output": records what the output app sends and answers "".
class HostMessageChannel {
public:
    QStringList received;

    HostMessageChannel(const ui::Messenger& host, const QString& name) : channel_(name, host) {
        channel_.setMessageHandler([this](QString message, ui::MessageResponder respond) {
            received << message;
            respond.reply(QString());
        });
    }

    // Sends a message and waits until the app replies; none when it did not reply in time.
    std::optional<QString> send(const QString& message, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        struct Outcome {
            bool done = false;
            std::optional<QString> reply;
        };
        auto outcome = std::make_shared<Outcome>();
        channel_.send(message, [outcome](std::optional<QString> answer) {
            outcome->reply = std::move(answer);
            outcome->done = true;
        });
        runUntil([&] { return outcome->done; }, timeout);
        return outcome->reply;
    }

private:
    ui::MessageChannel channel_;
};

}  // namespace brivon::testing
