/*
 * Drives the drawing bar on its own, with no canvas behind it. The message is checked as a plain
 * function of a state and a language. The buttons are checked on a live bar that gets its state,
 * callbacks and language together through setState, with the callbacks writing their names to a
 * list so that clicks can be compared in order. The last test covers the switch between the
 * compact and the one-row layout, which depends on available width and text scale.
 */
#include "CanvasTestSupport.h"

#include "editor/canvas/DraftBar.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Returns an owning pointer that callers may dereference in place: the temporary lives until the
// end of the full expression, so the reference holds for the whole call it is passed to.
std::shared_ptr<const AppLocalizations> in(const char* code) {
    return lookupAppLocalizations(QString::fromLatin1(code));
}

}  // namespace

TEST(DraftBar, MessagesFollowTheToolTheCountAndTheMask) {
    struct Case {
        const char* language;
        DraftBar::State state;
        QString message;
    };
    const Case cases[] = {
        {"en", {.tool = CanvasTool::pen, .count = 0}, "Tap to add vertices; drag to curve."},
        {"en", {.tool = CanvasTool::pen, .count = 1}, "1 vertex · tap the first one to close"},
        {"en", {.tool = CanvasTool::pen, .count = 2}, "2 vertices · tap the first one to close"},
        {"pt", {.tool = CanvasTool::pen, .count = 1}, "1 vértice · toque no primeiro para fechar"},
        {"pt", {.tool = CanvasTool::pen, .count = 5}, "5 vértices · toque no primeiro para fechar"},
        {"en", {.tool = CanvasTool::mask, .count = 0, .hasLayer = false}, "Select a layer to mask."},
        {"it", {.tool = CanvasTool::mask, .count = 0, .hasLayer = false}, "Seleziona un livello da mascherare."},
        {"en", {.tool = CanvasTool::mask, .count = 3, .hasLayer = true}, "3 vertices · tap the first one to close"},
        {"en", {.tool = CanvasTool::mask, .count = 0, .hasMask = true, .hasLayer = true},
         "Drag vertices; double-tap an edge to insert; long-press for the menu."},
        {"es", {.tool = CanvasTool::pen, .count = 0}, "Toca para añadir vértices; arrastra para curvar."},
    };
    // Several rows share a language, so a failure is told apart by the compared texts rather than
    // by the code printed after them.
    for (const Case& c : cases) EXPECT_EQ(DraftBar::message(c.state, *in(c.language)), c.message) << c.language;
}

TEST(DraftBar, ButtonsAreEnabledByTheCountAndCallTheirActions) {
    DraftBar bar;
    QStringList calls;
    const DraftBar::Actions actions{
        .finish = [&] { calls << "finish"; },
        .cancel = [&] { calls << "cancel"; },
        .removeLast = [&] { calls << "removeLast"; },
        .removeMask = [&] { calls << "removeMask"; },
    };
    // Held in a local so that the texts stay alive through all the setState calls and clicks
    // below.
    const auto english = in("en");
    struct Case {
        int count;
        bool removeLast, finish;
    };
    // Two vertices can be undone but not finished; the third is what enables finishing. The case
    // with three must stay last, because the clicks below use the state it leaves behind.
    for (const Case& c : {Case{0, false, false}, Case{2, true, false}, Case{3, true, true}}) {
        bar.setState({.tool = CanvasTool::pen, .count = c.count}, actions, *english);
        EXPECT_EQ(bar.removeLastButton()->isEnabled(), c.removeLast) << c.count;
        EXPECT_EQ(bar.finishButton()->isEnabled(), c.finish) << c.count;
        EXPECT_TRUE(bar.cancelButton()->isEnabled());
        EXPECT_FALSE(bar.removeLastButton()->isHidden());
        EXPECT_TRUE(bar.doneButton()->isHidden());
    }
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{bar.removeLastButton(), bar.finishButton(), bar.cancelButton()}) {
        // The larger of the size hint and the explicit minimum counts, so either one may provide
        // the 48 pixels.
        EXPECT_GE(button->minimumSizeHint().expandedTo(button->minimumSize()).width(), 48);
        EXPECT_GE(button->minimumSizeHint().expandedTo(button->minimumSize()).height(), 48);
        // A disabled button ignores click(), so this records a call only because the bar still
        // holds three vertices.
        button->click();
    }
    EXPECT_EQ(calls, (QStringList{"removeLast", "finish", "cancel"}));
    EXPECT_EQ(bar.removeLastButton()->toolTip(), "Remove last vertex");

    // On a layer with a mask: remove mask and done instead.
    calls.clear();
    bar.setState({.tool = CanvasTool::mask, .count = 0, .hasMask = true, .hasLayer = true}, actions, *english);
    EXPECT_TRUE(bar.removeLastButton()->isHidden());
    EXPECT_FALSE(bar.removeMaskButton()->isHidden());
    EXPECT_EQ(bar.removeMaskButton()->text(), "Remove mask");
    bar.removeMaskButton()->click();
    bar.doneButton()->click();
    // The done button has no callback of its own: clicking it runs cancel, hence the second entry.
    EXPECT_EQ(calls, (QStringList{"removeMask", "cancel"}));
    // Without a selected layer there is no remove-mask action: the drawing buttons stay.
    bar.setState({.tool = CanvasTool::mask, .count = 0, .hasLayer = false}, {}, *english);
    // The count is 0, so the undo button is disabled here for the same reason as in the pen's
    // first case.
    EXPECT_FALSE(bar.finishButton()->isHidden());
    EXPECT_FALSE(bar.removeLastButton()->isEnabled());
}

TEST(DraftBar, CompactBelowSevenHundredPixels) {
    DraftBar bar;
    bar.setState({.tool = CanvasTool::pen, .count = 2}, {}, *in("en"));
    bar.setAvailableWidth(650);
    // 650 and 700 lie on either side of the limit, and 700 itself already gets the single row.
    EXPECT_TRUE(bar.isCompact());
    const QSize compact = bar.sizeFor(650);
    EXPECT_LE(compact.width(), 650);
    bar.setAvailableWidth(700);
    EXPECT_FALSE(bar.isCompact());
    const QSize row = bar.sizeFor(1200);
    EXPECT_LT(row.height(), compact.height()) << "one row is lower than the compact bar";
    // A text scale above 1.2 is compact at any width.
    bar.setAvailableWidth(1200, 1.3);
    EXPECT_TRUE(bar.isCompact());
}
