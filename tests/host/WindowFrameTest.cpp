#include "DisplayPlatform.h"
#include "WindowFrame.h"

#include <gtest/gtest.h>

#include <QRect>

namespace brivon::host {
namespace {

// The frame the variable gives, as (left, top, width, height) on the virtual desktop. Qt's y
// grows downwards from the top, so a top edge measured downwards from the primary screen's top
// needs no flipping: the primary screen's height drops out of the conversion.
TEST(WindowFrame, ReadsTheVariableAsOneFrame) {
    struct Case {
        const char* text;
        std::optional<QRect> frame;
    };
    const Case cases[] = {
        {"1920x1080@0,0", QRect(0, 0, 1920, 1080)},
        {"1280x800@100,50", QRect(100, 50, 1280, 800)},
        // Every separator is the same after the replacement.
        {"1280x800x100x50", QRect(100, 50, 1280, 800)},
        {"1280,800@100,50", QRect(100, 50, 1280, 800)},
        // Pieces that are not numbers are dropped; the four numbers left count.
        {"1920x1080@left,0,0", QRect(0, 0, 1920, 1080)},
        // Empty pieces are dropped.
        {"@@1920xx1080@10,,20", QRect(10, 20, 1920, 1080)},
        // No range check.
        {"0x-5@-100,-20.4", QRect(-100, -20, 0, -5)},
        {"1280.6x800.4@0.5,1e2", QRect(1, 100, 1281, 800)},
        {"1920x1080", std::nullopt},
        {"1920x1080@0,0,5", std::nullopt},
        // Only the lower-case x separates.
        {"1920X1080@0,0", std::nullopt},
        {"", std::nullopt},
        // Whole pieces only, and only finite numbers.
        {" 1920x1080@0,0", std::nullopt},
        {"1920x1080@0,0,nan", QRect(0, 0, 1920, 1080)},
        {"infx1080@0,0", std::nullopt},
    };
    const QRect primary(0, 0, 1920, 1080);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto frame = parseWindowFrame(QString::fromUtf8(c.text));
        ASSERT_EQ(frame.has_value(), c.frame.has_value());
        if (frame) {
            EXPECT_EQ(desktopRect(*frame, primary), *c.frame);
        }
    }
}

TEST(WindowFrame, IsPlacedFromThePrimaryScreensCorner) {
    const WindowFrame frame{1920, 1080, 0, 0};
    // Whatever the primary screen's height (1080 or 1440), the top edge is its top edge.
    EXPECT_EQ(desktopRect(frame, QRect(0, 0, 2560, 1440)), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(desktopRect(WindowFrame{1280, 800, 100, 50}, QRect(1920, 360, 2560, 1440)), QRect(2020, 410, 1280, 800));
    // Far too large values stay far off, without overflowing.
    const QRect huge = desktopRect(WindowFrame{1e300, 10, -1e300, 0}, QRect());
    EXPECT_GT(huge.width(), 1 << 23);
    EXPECT_LT(huge.left(), -(1 << 23));
}

TEST(DisplayPlatform, WaylandSessionsRunThroughXWayland) {
    struct Case {
        QByteArray qpa, waylandDisplay, sessionType, xDisplay;
        std::optional<QByteArray> forced;
    };
    const Case cases[] = {
        {"", "wayland-0", "wayland", ":0", "xcb"},
        {"", "wayland-0", "", ":0", "xcb"},
        {"", "", "wayland", ":0", "xcb"},
        {"", "", "x11", ":0", std::nullopt},
        {"", "", "", ":0", std::nullopt},
        // No X server to run through: Qt chooses.
        {"", "wayland-0", "wayland", "", std::nullopt},
        // The user's choice stands.
        {"wayland", "wayland-0", "wayland", ":0", std::nullopt},
        {"offscreen", "", "wayland", ":0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.qpa + "|" + c.waylandDisplay + "|" + c.sessionType).toStdString());
        EXPECT_EQ(forcedPlatform(c.qpa, c.waylandDisplay, c.sessionType, c.xDisplay), c.forced);
    }
}

}  // namespace
}  // namespace brivon::host
