#include "TimelineTestSupport.h"

#include "editor/timeline/TimelineLane.h"

#include <QScrollBar>

using namespace brivon;
using namespace brivon::testing;

namespace {

AudioTrackPtr audioTrack(const QString& id) {
    return AudioTrack::make({.id = id, .name = id});
}

class RowsInView : public TimelineFixture {};

// Whether row `index` shows whole in the lanes' viewport.
bool rowShown(TimelinePanel& panel, int index) {
    const int top = index * TimelineLane::laneHeight - panel.lanesBar()->value();
    return top >= 0 && top + TimelineLane::laneHeight <= panel.lanesBar()->pageStep();
}

}  // namespace

TEST_F(RowsInView, ANewRowBelowTheVisibleOnesIsScrolledIntoView) {
    std::vector<QuadMappingPtr> layers;
    for (int i = 0; i < 20; ++i) layers.push_back(colourLayer(QStringLiteral("l%1").arg(i)));
    loadScene(layers);
    open();
    // Opening shows the first rows.
    ASSERT_GT(panel->lanesBar()->maximum(), 0);
    EXPECT_EQ(panel->lanesBar()->value(), 0);

    // An audio file added: its track is the last row.
    controller().setAudioTracks({audioTrack("a1")});
    ASSERT_TRUE(runUntil([&] { return rowShown(*panel, 20); }));
    EXPECT_EQ(panel->headersBar()->value(), panel->lanesBar()->value());

    // A row added while the rows are scrolled elsewhere is brought into view the same way.
    panel->lanesBar()->setValue(0);
    controller().setAudioTracks({audioTrack("a1"), audioTrack("a2")});
    EXPECT_TRUE(runUntil([&] { return rowShown(*panel, 21); }));
}
