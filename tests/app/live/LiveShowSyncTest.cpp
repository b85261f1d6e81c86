// The live screen tells the show's operator what the editor tells, and its time counts as "live".
#include "LiveScreenFixture.h"

#include "widgets/SnackBar.h"

#include <QComboBox>
#include <QTest>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Adds no overrides, so the real audio controller runs here and asks the host played by the test.
class LiveShowSync : public LiveScreenFixture {
protected:
    // The snack bar's text while it shows one.
    QString message(LiveScreen* screen) {
        // Only a snack bar placed directly on the live screen counts; one on another widget or
        // deeper down reads as no message.
        const auto* bar = screen->findChild<SnackBar*>(QString(), Qt::FindDirectChildrenOnly);
        return bar && bar->isVisible() ? bar->text() : QString();
    }
};

}  // namespace

TEST_F(LiveShowSync, AutoGoWithoutAnInputSaysSoOnTheLiveScreen) {
    audio.answer = [](const ui::MethodCall&) { return ui::MethodReply::success(ui::ChannelValue::Map{{"", "unavailable"}}); };
    LiveScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    QComboBox* beats = nullptr;
    for (QComboBox* box : screen->findChildren<QComboBox*>())
        if (box->findData(4) >= 0) beats = box;
    ASSERT_NE(beats, nullptr);
    // Emitted by hand, because Qt sends activated for a user's choice and not when code sets the
    // index.
    emit beats->activated(beats->findData(4));
    ASSERT_TRUE(runUntil([&] { return !message(screen).isEmpty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(message(screen), "No audio input available on this device.");
    if (const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOT_DIR"); !folder.isEmpty())
        host.grab().save(folder + "/live-no-input.png");
}

TEST_F(LiveShowSync, TheTimeOnTheLiveScreenCountsAsLive) {
    // Taken before opening, so the last check can prove that closing restores the same area.
    const QString before = analytics->area();
    LiveScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(analytics->area(), "live");
    const auto names = analytics->names();
    EXPECT_EQ(std::count(names.begin(), names.end(), QStringLiteral("live.open")), 1);
    QTest::keyClick(screen, Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return closed.isFinished(); }));
    drainEvents();
    EXPECT_EQ(analytics->area(), before);
}
