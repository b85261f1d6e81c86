/*
 * Checks the page on which a station draws the output states a desk sends it. A raw peer pairs as
 * the master and sends states as JSON over loopback; the station's notifier takes them in, a watch
 * set up by the fixture opens the page on the first one, and the page then follows the providers.
 * Pictures are judged by reading pixels back from the view's framebuffer, so the view must be
 * valid before any grab. The page goes away when the desk disconnects or on Esc.
 */
#include "SyncTestSupport.h"

#include "net/RenderInfo.h"
#include "stations/RenderScreen.h"
#include "net/RenderStateNotifier.h"
#include "render/OutputView.h"
#include "shell/Navigator.h"
#include "theme/BrivonTheme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace brivon::testing {
namespace {

using namespace std::chrono_literals;

// Encodes a state through the model's own writer, so the page receives the real wire form. An
// empty list gives the default scene with no layers.
QString stateWith(std::vector<QuadMappingPtr> layers, OutputMode mode = OutputMode::normal) {
    const ScenePtr scene = Scene::defaultScene()->copyWith({.mappings = std::move(layers)});
    return QString::fromUtf8(encodeJson(OutputState::make({.scene = scene, .mode = mode})->toJson()));
}

QuadMappingPtr fullRed() {
    // The corners are fractions of the output, so (0, 0) to (1, 1) covers it completely and any
    // pixel can be tested for red.
    return QuadMapping::make({.id = "red", .paint = ColorPaint::make(0xFFFF0000), .outputId = "out-1"},
                             std::vector<QPointF>{{0, 0}, {1, 0}, {1, 1}, {0, 1}});
}

// A station with a root navigator, and a desk pairing with it as a raw peer.
class RenderScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        station.server()->start(QStringLiteral("Palco"), false, QStringLiteral("1234"));
        ASSERT_TRUE(runUntil([&] { return station.server()->isRunning(); }));
        station.container().notifier(l10nProvider).setCurrent(lookupAppLocalizations("en"));
        buildBrivonTheme().applyTo(pages);
        pages.resize(1280, 800);
        pages.addWidget(new QWidget);
        pages.show();
        station.container().read(navigatorKeyProvider)->attach(&pages);
        // What the app root does: the page opens on a desk's first state.
        rootWatch = station.container().listen(renderStateProvider, [this](const OutputStatePtr& previous, const OutputStatePtr& next) {
            // Pushes on the change from no state to a first one; later states update the open page
            // instead of stacking another.
            if (!previous && next) RenderScreen::push(station.container());
        });
        ASSERT_TRUE(desk.open(station.server()->port()));
        // The name goes into the hint, which reads "from Mesa".
        desk.hello("1234", Json{{"role", "master"}, {"name", "Mesa"}});
        ASSERT_TRUE(desk.waitForMessages(1));
    }
    void TearDown() override { station.container().read(navigatorKeyProvider)->detach(); }

    void sendState(const QString& state, const char* outputId = "out-1") {
        desk.send(Json{{"t", "state"}, {"outputId", outputId}, {"state", state.toStdString()}});
    }
    // Null when another page is on top, which the tests use to tell whether the render page is
    // open.
    RenderScreen* page() { return qobject_cast<RenderScreen*>(pages.currentWidget()); }
    QImage shown() {
        // Paint once more so the view has drawn the latest state.
        page()->view()->update();
        // Lets the requested repaint happen before the framebuffer is read; the format conversion
        // makes pixels comparable with qRgb().
        QTest::qWait(50);
        return page()->view()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }
    void saveScreenshot(const QString& name) {
        const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOT_DIR");
        if (!folder.isEmpty()) pages.grab().save(folder + u'/' + name);
    }

    SyncEngine station;
    QStackedWidget pages;
    // Keeps the watch alive. Declared after the station and the pages, it is dropped before them.
    state::Subscription rootWatch;
    RawPeer desk;
};

TEST_F(RenderScreenTest, DrawsTheDesksStatesAndClosesWhenTheDeskLeaves) {
    sendState(stateWith({}));
    ASSERT_TRUE(runUntil([&] { return page() != nullptr; }));
    // The drawing context comes up some time after the page, and grabbing earlier would give no
    // usable picture.
    ASSERT_TRUE(runUntil([&] { return page()->view()->isValid(); }));
    EXPECT_TRUE(page()->hint()->isVisible());
    EXPECT_TRUE(page()->hint()->text().startsWith("Output out-1 from Mesa: no layers on this output yet."))
        << page()->hint()->text().toStdString();
    // The middle of the 1280 x 800 window; an empty scene is plain black there.
    EXPECT_EQ(shown().pixel(640, 400), qRgb(0, 0, 0));
    saveScreenshot("render-screen-empty.png");

    // Sent under another output id, which the info has to follow. The layer itself still names
    // out-1 and is expected to be drawn all the same.
    sendState(stateWith({fullRed()}), "out-2");
    ASSERT_TRUE(runUntil([&] { return station.container().read(renderStateProvider)->scene->mappings.size() == 1; }));
    EXPECT_FALSE(page()->hint()->isVisible());
    EXPECT_EQ(station.container().read(renderInfoProvider)->outputId, "out-2");
    // Each try repaints and grabs again, so the test allows for a picture that follows the state a
    // little later.
    ASSERT_TRUE(runUntil([&] { return shown().pixel(640, 400) == qRgb(255, 0, 0); }));
    saveScreenshot("render-screen-red.png");

    // Blackout: no hint even without layers.
    sendState(stateWith({}, OutputMode::blackout));
    ASSERT_TRUE(runUntil([&] { return station.container().read(renderStateProvider)->mode == OutputMode::blackout; }));
    EXPECT_FALSE(page()->hint()->isVisible());

    // Turns null when the page is really deleted, not merely hidden or covered.
    const QPointer<RenderScreen> open = page();
    desk.socket.close();
    ASSERT_TRUE(runUntil([&] { return open.isNull(); }));
    EXPECT_FALSE(station.container().read(renderStateProvider));
    EXPECT_FALSE(station.container().read(renderInfoProvider).has_value());
    // The blank page from SetUp is what remains.
    EXPECT_EQ(pages.count(), 1);
}

// Narrowed, and in a language whose hint takes more lines, the wrapped hint keeps every line,
// inside the page.
TEST_F(RenderScreenTest, ANarrowWindowShowsTheWholeHint) {
    sendState(stateWith({}));
    ASSERT_TRUE(runUntil([&] { return page() && page()->hint()->isVisible(); }));
    station.container().notifier(l10nProvider).setCurrent(lookupAppLocalizations("pt"));
    pages.setLocale(QLocale(QStringLiteral("pt")));
    pages.resize(640, 480);
    sendState(stateWith({}));
    // Waits for the Portuguese text, so the sizes below are not measured on the English hint.
    ASSERT_TRUE(runUntil([&] { return page()->hint()->text().startsWith(QStringLiteral("Saída")); }));
    const QLabel* hint = page()->hint();
    // heightForWidth() is the height the wrapped text needs at this width; a smaller label would
    // cut off lines.
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
    EXPECT_TRUE(page()->rect().contains(hint->geometry()));
}

TEST_F(RenderScreenTest, CloseHidesAfterThreeSecondsComesBackOnAMoveAndEscCloses) {
    sendState(stateWith({fullRed()}));
    ASSERT_TRUE(runUntil([&] { return page() != nullptr; }));
    RenderScreen* screen = page();
    EXPECT_TRUE(screen->overlayShown());
    const QRect button = screen->closeButton()->geometry();
    // QRect::right() is the last column inside the rectangle, so a 12 pixel margin in a 1280 wide
    // window gives 1267, not 1268.
    EXPECT_EQ(button.right(), 1280 - 12 - 1);
    EXPECT_EQ(button.top(), 12);
    ASSERT_TRUE(runUntil([&] { return !screen->overlayShown(); }));
    // While faded out, the button must let clicks pass to the view beneath.
    EXPECT_TRUE(screen->closeButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mouseMove(screen->view(), QPoint(300, 300));
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 300), QPointF(300, 300), QPointF(300, 300), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // The move is also sent straight to the view, so the test does not depend on how the platform
    // reports a moved cursor.
    QCoreApplication::sendEvent(screen->view(), &move);
    EXPECT_TRUE(screen->overlayShown());

    // Closed by hand while the desk keeps sending: later states do not reopen it.
    const QPointer<RenderScreen> open = screen;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(screen, &escape);
    ASSERT_TRUE(runUntil([&] { return open.isNull(); }));
    // The watch opens a page on a first state, so this one must not look like a first state after
    // the page was closed by hand.
    sendState(stateWith({}));
    QTest::qWait(200);
    EXPECT_EQ(page(), nullptr);
}

}  // namespace
}  // namespace brivon::testing
