#pragma once

// The editor's state with a UI engine whose display channel a test plays as the host: what the
// scene synchronisation sends to the outputs is recorded there.
#include "EditorTestSupport.h"
#include "../platform/HostSide.h"

#include "media/MediaStoreNotifier.h"
#include "model/Json.h"
#include "platform/HostMessenger.h"
#include "uiengine/UiEngine.h"

#include <QTemporaryDir>

namespace brivon::testing {

class DisplayChannelFixture : public ::testing::Test {
protected:
    // The last state sent to `outputId`, or null when none was.
    Json lastStateOf(const QString& outputId) {
        const auto calls = display.callsOf("setScene");
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->arguments.value("outputId").asString() == outputId)
                return decodeJson(it->arguments.value("json").asString()->toUtf8());
        return {};
    }

    QTemporaryDir root;
    ui::UiEngine engine{QStringLiteral("main"), {}};
    HostMethodChannel display{engine.hostMessenger(), QStringLiteral("app.brivon/display")};
    state::Container container{{hostMessengerProvider.overrideWithValue(engine.appMessenger()),
                                mediaRootProvider.overrideWithValue(root.path()),
                                editorClockProvider.overrideWithValue(std::make_shared<FakeClock>())}};
};

}  // namespace brivon::testing
