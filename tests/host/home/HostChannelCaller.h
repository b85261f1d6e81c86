#pragma once

#include "TestSupport.h"

#include "uiengine/MethodChannel.h"
#include "uiengine/UiEngine.h"

#include <gtest/gtest.h>

#include <optional>

namespace brivon::testing {

// A host plugin on a UI engine's host end, called from the app's end as the app would.
template <typename Plugin>
class HostChannelCaller {
public:
    explicit HostChannelCaller(const QString& channel)
        : engine_(QStringLiteral("home-host-test"), {}), plugin_(engine_.hostMessenger()), channel_(channel, engine_.appMessenger()) {}

    // Sends the call and waits for its reply.
    ui::MethodReply call(const QString& method, const ui::ChannelValue& arguments) {
        std::optional<ui::MethodReply> reply;
        channel_.invokeMethod(method, arguments, [&reply](ui::MethodReply r) { reply = std::move(r); });
        EXPECT_TRUE(runUntil([&] { return reply.has_value(); }, std::chrono::seconds(60))) << method.toStdString();
        return reply.value_or(ui::MethodReply::failure("test", "no reply"));
    }

private:
    ui::UiEngine engine_;
    Plugin plugin_;
    ui::MethodChannel channel_;
};

}  // namespace brivon::testing
