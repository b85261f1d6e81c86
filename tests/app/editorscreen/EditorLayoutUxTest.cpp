// The editor page's layout as a user meets it: the toolbar's controls in view, the collapsed
// timeline, under Xvfb.
#include "EditorScreenSupport.h"

#include "editor/screen/CanvasArea.h"
#include "editor/screen/CanvasToolbar.h"
#include "editor/screen/EditorScreen.h"
#include "editor/screen/PanelResizer.h"
#include "editor/screen/ProjectButton.h"
#include "editor/screen/ResolutionMenu.h"
#include "editor/screen/ToggleIcon.h"
#include "editor/screen/TransitionMenu.h"
#include "editor/screen/WideLayout.h"
#include "editor/screen/ZoomMenu.h"
#include "editor/panels/OutputTabs.h"
#include "editor/timeline/TimelinePanel.h"
#include "widgets/ElidedLabel.h"
#include "l10n/LocalizationScope.h"
#include "show/TimelineExpanded.h"
#include "theme/BrivonTheme.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

namespace brivon::testing {
namespace {

// Builds the full editor page in a themed host window and measures the real geometry of its
// widgets. A test calls opened(), then showEditor(), which pushes a page and keeps it in `page`;
// the toolbar and strip helpers all go through that pointer, so they work only until closeEditor()
// clears it. The tests then compare sizes, scroll ranges and visibility across window sizes,
// languages, wheel turns and timeline toggles.
class EditorLayoutUx : public EditorScreenFixture {
protected:
    // In the app's theme: its fonts and paddings decide what fits.
    EditorLayoutUx() { buildBrivonTheme().applyTo(host); }

    EditorScreen* showEditor(QSize window, const char* language = "en") {
        // Language and window size are set before the page is constructed, so its first layout
        // already measures the translated texts at the tested width.
        LocalizationScope::install(host, lookupAppLocalizations(language));
        useLanguage(language);
        host.resize(window);
        showHost();
        page = new EditorScreen(container);
        navigator().push(page);
        // Qt posts layout requests as events, so geometry read before the queue has run could be
        // stale.
        drainEvents();
        return page;
    }
    void closeEditor() {
        navigator().pop(page);
        drainEvents();
        page = nullptr;
    }
    CanvasToolbar& toolbar() { return *page->canvasArea()->toolbar(); }
    // Takes the first QScrollArea among the toolbar's descendants; the dereference relies on there
    // being one.
    QScrollArea& strip() { return *toolbar().findChild<QScrollArea*>(); }
    // The strip's controls, left to right.
    std::vector<QWidget*> stripControls() {
        CanvasToolbar& bar = toolbar();
        std::vector<QWidget*> controls{bar.backButton(), bar.projectButton(), bar.outputTabs()};
        for (ToggleIcon* toggle : bar.toggles()) controls.push_back(toggle);
        // The casts give the braced list a single element type, without which the loop would not
        // compile.
        for (QWidget* control : {static_cast<QWidget*>(bar.zoomMenu()->button()), static_cast<QWidget*>(bar.referenceButton()),
                                 static_cast<QWidget*>(bar.resolutionMenu()->button()),
                                 static_cast<QWidget*>(bar.transitionMenu()->button())})
            controls.push_back(control);
        return controls;
    }
    // Whether `control` shows whole in the strip's viewport.
    bool inView(QWidget* control) {
        QWidget* viewport = strip().viewport();
        // isVisible() stays true for a control scrolled out of sight, so its rectangle is also
        // mapped into the viewport. In a viewport 600 wide, a control 32 wide at x = 580 ends at
        // 611 and fails.
        const QRect at(control->mapTo(viewport, QPoint(0, 0)), control->size());
        return control->isVisible() && viewport->rect().contains(at);
    }

    EditorScreen* page = nullptr;
};

TEST_F(EditorLayoutUx, EveryToolbarControlIsInViewAt1280x800InEveryLanguage) {
    const QString name = QStringLiteral("Festival de Verão 26");
    // Confirms that "ã" was read as one UTF-16 unit, which keeps the title at its intended length.
    ASSERT_EQ(name.size(), 20);
    opened(name);
    for (const char* language : {"en", "es", "it", "pt"}) {
        SCOPED_TRACE(language);
        showEditor({1280, 800}, language);
        // A maximum of 0 means the strip's content is no wider than its viewport.
        EXPECT_EQ(strip().horizontalScrollBar()->maximum(), 0);
        for (QWidget* control : stripControls())
            EXPECT_TRUE(inView(control)) << control->metaObject()->className() << " " << control->accessibleName().toStdString();
        EXPECT_LE(toolbar().projectButton()->titleLabel()->width(), ProjectButton::maxTitleWidth);
        // Each pass pops its page, otherwise the next showEditor() would stack another on top and
        // lose this pointer.
        closeEditor();
    }
    // With room again the title takes back its width.
    showEditor({1920, 1080});
    EXPECT_EQ(toolbar().projectButton()->titleLabel()->width(), ProjectButton::maxTitleWidth);
}

TEST_F(EditorLayoutUx, TheWheelScrollsAStripTooWideForItsRow) {
    opened(QStringLiteral("Festival de Verão 26"));
    showEditor({900, 700}, "pt");
    QScrollBar* bar = strip().horizontalScrollBar();
    // Without overflow the bar could not move and the checks below would prove nothing.
    ASSERT_GT(bar->maximum(), 0) << "the strip fits: the case needs a narrower window";
    QWidget* viewport = strip().viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    // One notch, 120 units, on the vertical axis only: the horizontal bar has to respond to an
    // ordinary wheel.
    QWheelEvent down(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &down);
    EXPECT_GT(bar->value(), 0);
    const int scrolled = bar->value();
    QWheelEvent up(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &up);
    EXPECT_LT(bar->value(), scrolled);
}

TEST_F(EditorLayoutUx, ACollapsedTimelineLeavesItsToolbarAndTheCanvasTakesTheRest) {
    opened();
    showEditor({1280, 800});
    WideLayout* wide = page->wideLayout();
    ASSERT_NE(wide, nullptr);
    const int expanded = wide->timeline()->height();
    const int canvas = wide->canvasArea()->height();
    ASSERT_GT(expanded, WideLayout::collapsedTimeline);

    container.notifier(timelineExpandedProvider).toggle();
    drainEvents();
    EXPECT_EQ(wide->timeline()->height(), WideLayout::collapsedTimeline);
    EXPECT_FALSE(wide->timelineHandle()->isVisible());
    // The canvas gains the height the timeline gave up plus that of the hidden handle, which keeps
    // its size while hidden. For instance, 400 + 300 - 40 + 8 gives 668.
    EXPECT_EQ(wide->canvasArea()->height(), canvas + expanded - WideLayout::collapsedTimeline + wide->timelineHandle()->height());

    container.notifier(timelineExpandedProvider).toggle();
    drainEvents();
    // The second toggle must bring back the exact earlier heights, not merely a larger timeline.
    EXPECT_EQ(wide->timeline()->height(), expanded);
    EXPECT_TRUE(wide->timelineHandle()->isVisible());
    EXPECT_EQ(wide->canvasArea()->height(), canvas);
}

}  // namespace
}  // namespace brivon::testing
