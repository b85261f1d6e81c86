// An outline of any length costs the properties panel the same: its vertices are shown a page at
// a time, and the page follows the buttons and the vertex focused on the canvas.
#include "PanelsTestSupport.h"
#include "PickerTestSupport.h"

#include "show/CanvasToolProviders.h"
#include "widgets/KeyframeButton.h"
#include "widgets/ValueSlider.h"
#include "editor/panels/LayerProperties.h"
#include "editor/panels/PropertiesPanel.h"
#include "editor/panels/VerticesSection.h"

#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

#include <cmath>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Spreads the points evenly on a circle of radius 0.3 around (0.5, 0.5), so each coordinate stays
// between 0.2 and 0.8 whatever the count. Vertex 0 is at (0.8, 0.5), and with a count of 4, vertex
// 1 is at (0.5, 0.8).
ShapePtr polygon(int count) {
    std::vector<QPointF> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / count;
        points.emplace_back(0.5 + 0.3 * std::cos(angle), 0.5 + 0.3 * std::sin(angle));
    }
    return Shape::ofKind(ShapeKind::polygon, points);
}

// Tests load their layers and select one before calling open(), because section() and captions()
// go through the panel and need it to exist.
class VertexPages : public MediaFixture {
protected:
    void open() {
        panel = new PropertiesPanel(container, &host);
        panel->resize(320, 800);
        showHost();
    }
    VerticesSection* section() { return panel->layerPage()->vertices(); }
    // Draining the events lets the panel take in the new selection, so a test can check it on the
    // next line.
    void select(const QString& id) {
        container.notifier(selectionProvider).select(id);
        drainEvents();
    }
    // Rows hidden on a partly filled page are left out. Visibility is asked relative to the panel,
    // so hidden ancestors above it don't matter.
    QStringList captions() {
        QStringList shown;
        for (const VerticesSection::VertexRows& row : section()->vertices())
            if (row.box->isVisibleTo(panel)) shown << row.caption->text();
        return shown;
    }

    // Doesn't own the panel: the host is its parent and deletes it, and the pointer then turns
    // null.
    QPointer<PropertiesPanel> panel;
};

}  // namespace

TEST_F(VertexPages, AnOutlineOfAnyLengthMakesAsManyWidgetsAsTwentyVertices) {
    loadLayers({colourLayer("few", "out-1", polygon(4)), colourLayer("twenty", "out-1", polygon(20)),
                colourLayer("huge", "out-1", polygon(500000))});
    select("twenty");
    open();
    // Counts descendants at every depth, so a row built for each vertex would show up here as a
    // larger number.
    const auto widgets = [&] { return panel->findChildren<QWidget*>().size(); };
    const qsizetype twenty = widgets();
    EXPECT_EQ(section()->vertices().size(), std::size_t(VerticesSection::pageSize));

    select("huge");
    EXPECT_EQ(widgets(), twenty);
    EXPECT_EQ(section()->rangeLabel()->text(), "1–8 of 500000");
    select("few");
    EXPECT_LT(widgets(), twenty);
    EXPECT_EQ(section()->vertices().size(), 4u);
    EXPECT_FALSE(section()->pager()->isVisibleTo(panel)) << "four vertices fit one page";
    select("huge");
    EXPECT_EQ(widgets(), twenty);
}

TEST_F(VertexPages, ThePageFollowsTheButtonsTheCanvasAndTheOutline) {
    loadLayers({colourLayer("twenty", "out-1", polygon(20)), colourLayer("huge", "out-1", polygon(500000))});
    select("twenty");
    open();
    QToolButton* previous = section()->previousButton();
    QToolButton* next = section()->nextButton();
    EXPECT_EQ(section()->rangeLabel()->text(), "1–8 of 20");
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_EQ(previous->accessibleName(), "Previous vertices");

    click(next);
    EXPECT_EQ(section()->rangeLabel()->text(), "9–16 of 20");
    // Writes a picture only when the variable names a folder; an ordinary run skips this block.
    if (const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOTS"); !folder.isEmpty()) {
        panel->layerPage()->scrollArea()->ensureWidgetVisible(section()->pager(), 0, 0);
        drainEvents();
        panel->grab().save(folder + "/vertex-pages.png");
    }
    EXPECT_EQ(captions().front(), "Vertex 9");
    // The first row stands for vertex 9 now: its field, its diamond.
    const VerticesSection::VertexRows& first = section()->vertices().front();
    // Vertices are stored as fractions and the field shows pixels of a 1920 wide output. Index 8
    // of 20 lies at 144 degrees, so x is about 0.2573 and the field reads 494.
    EXPECT_EQ(first.x->field()->text(), QString::number(std::lround(layer("twenty")->shape->vertices[8].p.x() * 1920)));
    typeInto(first.x->field(), "960");
    EXPECT_DOUBLE_EQ(layer("twenty")->shape->vertices[8].p.x(), 0.5);
    EXPECT_EQ(first.yKey->prop(), AnimProp::vertexY(8));
    click(first.yKey);
    EXPECT_TRUE(layer("twenty")->isPropAnimated(AnimProp::vertexY(8)));

    click(next);
    EXPECT_EQ(captions(), (QStringList{"Vertex 17", "Vertex 18", "Vertex 19", "Vertex 20"}));
    EXPECT_FALSE(next->isEnabled());
    // The outline shrinks under the last page: the page that still has vertices is shown.
    for (int i = 0; i < 4; ++i) controller().removeVertex("twenty", 19 - i);
    // The vertices went from index 19 down to 16, highest first, so no removal shifted an index
    // still to be removed. Sixteen are left, which is exactly two pages.
    drainEvents();
    EXPECT_EQ(section()->rangeLabel()->text(), "9–16 of 16");

    // A vertex focused on the canvas brings its page; another layer starts at its first page.
    container.notifier(focusedVertexProvider).set(2);
    drainEvents();
    EXPECT_EQ(section()->rangeLabel()->text(), "1–8 of 16");
    select("huge");
    container.notifier(focusedVertexProvider).set(249999);
    drainEvents();
    // Index 249999 divided by 8 gives page 31249 with remainder 7. That page starts at vertex
    // 249993, and the focused vertex is its last row.
    EXPECT_EQ(section()->rangeLabel()->text(), "249993–250000 of 500000");
    EXPECT_EQ(captions().back(), "Vertex 250000");
    click(section()->vertices().back().xKey);
    EXPECT_TRUE(layer("huge")->isPropAnimated(AnimProp::vertexX(249999)));
    select("twenty");
    EXPECT_EQ(section()->rangeLabel()->text(), "1–8 of 16");
}
