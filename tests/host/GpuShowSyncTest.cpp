// GPU output windows in step with the show: a photo of many megapixels, and a window whose own
// OpenGL context cannot draw. MON-2 (1280x720 at 1920,0) shows out-1.
#include "HostTestSupport.h"

#include "output/GlOutputView.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

namespace brivon::testing {
namespace {

const QRect secondScreen(1920, 0, 1280, 720);

class ShowSyncGpu : public HostTest {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "needs the two-monitor Xvfb";
        setNativeOutput(true);
    }
    void saveScreenshot(const QString& name) {
        const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOT_DIR");
        if (!folder.isEmpty()) desktopPixels(secondScreen).save(folder + u'/' + name);
    }
};

TEST_F(ShowSyncGpu, APhotoOfFortyEightMegapixelsShowsOnTheOutput) {
    QTemporaryDir media;
    ASSERT_TRUE(QDir().mkpath(media.filePath("library")));
    // Four quadrants with a label: past the image reader's allocation limit at full size.
    QImage photo(8000, 6000, QImage::Format_RGB32);
    {
        QPainter painter(&photo);
        painter.fillRect(0, 0, 4000, 3000, QColor(200, 40, 40));
        painter.fillRect(4000, 0, 4000, 3000, QColor(40, 160, 60));
        painter.fillRect(0, 3000, 4000, 3000, QColor(40, 80, 200));
        painter.fillRect(4000, 3000, 4000, 3000, QColor(230, 230, 230));
        QFont font = painter.font();
        font.setPixelSize(600);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(photo.rect(), Qt::AlignCenter, QStringLiteral("8000 × 6000"));
    }
    ASSERT_TRUE(photo.save(media.filePath("library/photo.png")));
    attach();
    display(QStringLiteral("ready"), Map{{"mediaRoot", media.path()}});
    display("setScene", Map{{"outputId", "out-1"},
                            {"json", R"({"scene": {"outputs": [{"id": "out-1", "resolution": [1920, 1080]}],
                                "mappings": [{"id": "p", "shape": {"kind": "quad", "vertices": [[0, 0], [1, 0], [1, 1], [0, 1]]},
                                "paint": {"type": "image", "path": "library/photo.png"}}]}, "mode": "normal", "playing": false})"}});
    // The 4:3 photo covers the 16:9 output: each quarter of the output shows a quadrant.
    EXPECT_TRUE(showsColour(QRect(secondScreen.topLeft() + QPoint(40, 40), QSize(200, 100)), QColor(200, 40, 40),
                            std::chrono::seconds(60)));
    EXPECT_TRUE(showsColour(QRect(secondScreen.topLeft() + QPoint(1000, 560), QSize(200, 100)), QColor(230, 230, 230),
                            std::chrono::seconds(0)));
    saveScreenshot("output-8000x6000-photo.png");
}

// The start-up probe passed, but the window's own context fails: the app draws that output.
TEST_F(ShowSyncGpu, AnOutputWhoseContextFailsIsDrawnByTheApp) {
    attach();
    host::OutputWindow* window = manager->window("out-1");
    ASSERT_NE(window, nullptr);
    auto* view = window->findChild<host::GlOutputView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(apps.trace.outputsStarted.empty());
    emit view->failed();
    ASSERT_TRUE(runUntil([&] { return !apps.trace.outputsStarted.empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(apps.trace.outputsStarted, std::vector<QString>{"brivon-output-out-1 · outputMain"});
    EXPECT_EQ(manager->window("out-1"), window) << "the same window";
    ASSERT_TRUE(runUntil([&] { return window->findChild<host::GlOutputView*>() == nullptr; }));
    display("setScene", Map{{"outputId", "out-1"}, {"json", "#00ff00"}});
    EXPECT_TRUE(showsColour(secondScreen, QColor(0, 255, 0), std::chrono::seconds(60)));
}

}  // namespace
}  // namespace brivon::testing
