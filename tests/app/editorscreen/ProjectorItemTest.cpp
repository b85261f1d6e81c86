// The resolution menu offers the projector's size only when it is known.
#include "editor/screen/ToolbarFigures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace brivon;

// A size is the display's width and height times its scale, rounded to whole pixels, and there is
// no offer unless both sides come out above zero. For 1920 by 1080 at scale 2 that is 3840 by
// 2160.
TEST(ProjectorItem, OnlyAKnownProjectorSizeIsOffered) {
    struct Case {
        const char* what;
        std::optional<ExternalDisplayInfo> display;
        std::optional<QSize> offered;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The small rows fix the rounding: 0.4 becomes 0 and is not offered, 0.5 becomes 1 and is. A
    // NaN side and a scale of 0 end without an offer as well.
    const Case cases[] = {
        {"no display", std::nullopt, std::nullopt},
        {"a window at scale 2", ExternalDisplayInfo{1920, 1080, 2}, QSize(3840, 2160)},
        {"a station without an output window", ExternalDisplayInfo{0, 0, 1, QStringLiteral("Palco")}, std::nullopt},
        {"a station with one", ExternalDisplayInfo{1280, 800, 1, QStringLiteral("Palco")}, QSize(1280, 800)},
        {"one side unknown", ExternalDisplayInfo{1920, 0, 1}, std::nullopt},
        {"less than half a pixel", ExternalDisplayInfo{0.4, 0.4, 1}, std::nullopt},
        {"half a pixel rounds to one", ExternalDisplayInfo{0.5, 0.5, 1}, QSize(1, 1)},
        {"not a number", ExternalDisplayInfo{nan, 1080, 1}, std::nullopt},
        {"no scale", ExternalDisplayInfo{1920, 1080, 0}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(toolbarFigures::projectorPixels(c.display), c.offered) << c.what;
}
