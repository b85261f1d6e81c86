#pragma once

#include "ChannelPrinting.h"
#include "HostTestApps.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include "output/OutputWindowManager.h"
#include "settings/PreferenceStore.h"

#include "uiengine/UiEngine.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace brivon::testing {

// The second monitor of the test display (tests/env/xvfb-two-screens.sh).
inline const QRect mon2(1920, 0, 1280, 720);

using Map = ui::ChannelValue::Map;

inline QScreen* screenNamed(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name) return screen;
    return nullptr;
}

// What the X server shows in that part of the desktop.
inline QImage desktopPixels(const QRect& area) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (!screen->geometry().contains(area)) continue;
        const QRect local = area.translated(-screen->geometry().topLeft());
        return screen->grabWindow(0, local.x(), local.y(), local.width(), local.height()).toImage();
    }
    return {};
}

// True once the four corners and the centre of that part of the desktop show the colour.
inline bool showsColour(const QRect& area, const QColor& colour, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return runUntil(
        [&] {
            const QImage image = desktopPixels(area);
            if (image.isNull()) return false;
            const QRect inner = image.rect().adjusted(1, 1, -1, -1);
            const QPoint points[] = {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight(),
                                     inner.center()};
            return std::all_of(std::begin(points), std::end(points),
                               [&](QPoint p) { return image.pixelColor(p).rgb() == colour.rgb(); });
        },
        timeout);
}

// The preference that has the host draw outputs on the GPU (on when absent). Tests whose outputs
// the apps draw, and whose pixels they read, turn it off.
inline void setNativeOutput(bool on) {
    PreferenceStore().setFlag(QStringLiteral("nativeOutput"), on);
}

// A main engine running the recording main app, and an output-window manager that uses the
// test apps for its outputs.
class HostTest : public ::testing::Test {
protected:
    // Outputs are drawn by the test apps, whose pixels the tests read.
    HostTest() {
        QApplication::setQuitOnLastWindowClosed(false);
        setNativeOutput(false);
        mainEngine->run(ui::mainEntrypoint);
    }

    void attach() { manager->attachMain(mainEngine->hostMessenger()); }

    ui::MethodReply callHost(const ui::MethodChannel& channel, const QString& method, const ui::ChannelValue& arguments = {}) {
        std::optional<ui::MethodReply> reply;
        channel.invokeMethod(method, arguments, [&](ui::MethodReply r) { reply = std::move(r); });
        if (!runUntil([&] { return reply.has_value(); })) return ui::MethodReply::failure("test", "no reply");
        return *reply;
    }
    // A display call that must succeed; its value.
    ui::ChannelValue display(const QString& method, const ui::ChannelValue& arguments = {}) {
        const auto reply = callHost(apps.mainApp->display, method, arguments);
        EXPECT_TRUE(reply.isSuccess()) << method.toStdString();
        return reply.value();
    }
    void appReady() { display(QStringLiteral("ready"), Map{{"mediaRoot", "/media/root"}}); }

    // The calls on the display channel since the last look.
    std::vector<ui::MethodCall> newDisplayCalls() {
        drainEvents();
        std::vector<ui::MethodCall> calls(apps.trace.displayCalls.begin() + static_cast<long>(seen_),
                                          apps.trace.displayCalls.end());
        seen_ = apps.trace.displayCalls.size();
        return calls;
    }
    bool waitForDisplayCall(const QString& method) {
        return runUntil([&] {
            const auto& calls = apps.trace.displayCalls;
            return std::any_of(calls.begin() + static_cast<long>(seen_), calls.end(),
                               [&](const ui::MethodCall& call) { return call.method == method; });
        });
    }

    static ui::MethodCall connected(const QString& id, double width, double height) {
        return {QStringLiteral("displayConnected"),
                Map{{"outputId", id}, {"width", width}, {"height", height}, {"scale", 1.0}}};
    }
    static ui::MethodCall disconnected(const QString& id) {
        return {QStringLiteral("displayDisconnected"), Map{{"outputId", id}}};
    }

    TestApps apps;
    std::unique_ptr<ui::UiEngine> mainEngine = std::make_unique<ui::UiEngine>(QStringLiteral("brivon"), apps.entrypoints());
    std::unique_ptr<host::OutputWindowManager> manager = std::make_unique<host::OutputWindowManager>(apps.entrypoints());

private:
    size_t seen_ = 0;
};

}  // namespace brivon::testing
