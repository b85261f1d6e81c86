/*
 * Checks the parts that decide how the editor's window is divided: the layout mode for a window
 * size, the title text, the stored panel sizes and visibility, and the handle that is dragged to
 * resize a panel. The handle only reports movements through a callback, while the sizes notifier
 * adds a movement to the stored value and clamps the result. The two are tested apart here, so no
 * test runs a drag through to a stored size. No project or fixture is needed.
 */
#include "EditorScreenSupport.h"

#include "editor/screen/EditorLayoutMode.h"
#include "editor/screen/PanelResizer.h"
#include "editor/screen/PanelSizes.h"
#include "editor/screen/PanelState.h"
#include "editor/screen/EditorTitle.h"

#include <limits>

namespace brivon::testing {
namespace {

TEST(EditorLayoutModes, FollowTheWindowSize) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        QSizeF window;
        bool phone, wide, compact;
    };
    // The rows lie on both sides of the limits: 1000 is wide and 899 is not, 1600 by 900 is no
    // longer compact while 1400 by 900 is. A height of 590 makes a phone layout even at a width of
    // 1200, and then wide is off. Comparisons with NaN are false, and the row with an unknown
    // width expects no flag at all.
    for (const Case& c : {Case{{1000, 700}, false, true, true}, Case{{899, 700}, false, false, true},
                          Case{{1200, 590}, true, false, true}, Case{{1600, 900}, false, true, false},
                          Case{{1400, 900}, false, true, true}, Case{{nan, 700}, false, false, false}}) {
        const EditorLayoutMode mode = EditorLayoutMode::of(c.window);
        EXPECT_EQ(mode.phone, c.phone) << c.window.width() << "x" << c.window.height();
        EXPECT_EQ(mode.wide, c.wide) << c.window.width() << "x" << c.window.height();
        EXPECT_EQ(mode.compact, c.compact) << c.window.width() << "x" << c.window.height();
    }
}

TEST(EditorTitle, RemoteSessionThenProjectThenProductName) {
    const QString show = QStringLiteral("Show");
    // The session wins over the project's name, and a null name pointer means that no project is
    // open.
    EXPECT_EQ(editorTitle(RemoteSession{"Studio", "Show"}, &show), "Studio · Show");
    EXPECT_EQ(editorTitle(std::nullopt, &show), "Show");
    EXPECT_EQ(editorTitle(std::nullopt, nullptr), "Brivon");
}

TEST(PanelHolders, StartWithTheDefaultsAndClampEachChange) {
    state::Container container;
    EXPECT_EQ(container.read(panelStateProvider), (PanelState{true, true}));
    EXPECT_EQ(container.read(panelSizesProvider), (PanelSizes{260, 280, 220}));

    PanelSizesNotifier& sizes = container.notifier(panelSizesProvider);
    // 260 + 400 would be 660, which is cut to the upper limit of 520.
    EXPECT_EQ(sizes.resizeLayers(400).layersWidth, 520);
    // Counted from the clamped value, 520 - 10 = 510. Had the sum of 660 been kept, the handle
    // would have to travel back 140 before the panel moved.
    EXPECT_EQ(sizes.resizeLayers(-10).layersWidth, 510) << "movement past the limit is lost";
    // Dragging the properties handle right shrinks its column (the layout passes −m).
    EXPECT_EQ(sizes.resizeProperties(-500).propertiesWidth, 180);
    // 220 + 300 = 520 stops at 480, and the large negative movement after it stops at the lower
    // limit of 96.
    EXPECT_EQ(sizes.resizeTimeline(300).timelineHeight, 480);
    EXPECT_EQ(sizes.resizeTimeline(-1000).timelineHeight, 96);
    // A NaN must not reach the stored height, since every later sum would then be NaN as well.
    EXPECT_EQ(sizes.resizeTimeline(std::numeric_limits<double>::quiet_NaN()).timelineHeight, 96);

    PanelStateNotifier& panels = container.notifier(panelStateProvider);
    EXPECT_EQ(panels.toggleLayers(), (PanelState{false, true}));
    EXPECT_EQ(panels.toggleProperties(), (PanelState{false, false}));
    EXPECT_EQ(panels.showProperties(), (PanelState{false, true}));
    // Showing a panel that is already shown changes nothing, unlike the toggles above.
    EXPECT_EQ(panels.showProperties(), (PanelState{false, true}));
}

TEST(PanelResizerDrag, ReportsEachMoveAlongItsAxisAndLightsUp) {
    QWidget host;
    host.resize(200, 200);
    std::vector<double> reports;
    auto* vertical = new PanelResizer(Qt::Vertical, [&](double m) { reports.push_back(m); }, &host);
    // Placed before the host is shown, so it becomes visible together with its parent.
    vertical->setGeometry(100, 0, PanelResizer::thickness, 200);
    EXPECT_EQ(vertical->cursor().shape(), Qt::SplitHCursor);
    host.show();
    // The press at x = 3 sets the starting point. The moves to 13 and then 8 report 10 and -5, so
    // each report counts from the previous position, not from the press. The change of 40 in y is
    // ignored, because a vertical handle moves sideways.
    QTest::mousePress(vertical, Qt::LeftButton, {}, QPoint(3, 50));
    EXPECT_TRUE(vertical->dragging());
    QTest::mouseMove(vertical, QPoint(13, 90));
    QTest::mouseMove(vertical, QPoint(8, 90));
    QTest::mouseRelease(vertical, Qt::LeftButton, {}, QPoint(8, 90));
    EXPECT_FALSE(vertical->dragging());
    EXPECT_EQ(reports, (std::vector<double>{10, -5}));

    reports.clear();
    auto* horizontal = new PanelResizer(Qt::Horizontal, [&](double m) { reports.push_back(m); }, &host);
    horizontal->setGeometry(0, 150, 200, PanelResizer::thickness);
    EXPECT_EQ(horizontal->cursor().shape(), Qt::SplitVCursor);
    // The host is already visible, and a child added after that stays hidden until it is shown
    // itself.
    horizontal->show();
    QTest::mousePress(horizontal, Qt::LeftButton, {}, QPoint(50, 3));
    // From y = 3 to y = -17 is a movement of -20, and the 40 in x do not count. The release at the
    // same point adds no report.
    QTest::mouseMove(horizontal, QPoint(90, -17));
    QTest::mouseRelease(horizontal, Qt::LeftButton, {}, QPoint(90, -17));
    EXPECT_EQ(reports, (std::vector<double>{-20}));
}

}  // namespace
}  // namespace brivon::testing
