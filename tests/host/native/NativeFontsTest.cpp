#include "native/NativeCompositor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

#include <memory>
#include <thread>
#include <vector>

using namespace brivon;

// In a process of its own: application font ids count every registration made.
TEST(NativeFonts, RegisterOnceWhileRenderThreadsDrawTheirOwnPictures) {
    const QDir fonts(QDir(QCoreApplication::applicationDirPath()).filePath("assets/fonts"));
    const QStringList files = fonts.entryList({"*.ttf", "*.TTF"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());

    // One scene shared read-only, one compositor per thread, as GPU outputs hold them.
    const auto scene = std::make_shared<const NativeScene>(
        Json::parse(R"({"mappings": [{"id": "t", "paint": {"type": "text", "text": "Threads", "font": "DejaVu Sans",
                        "bold": true, "arc": 40}, "effects": {"glow": {"argb": 4294901760}}}]})"),
        1280, 720);
    std::vector<QImage> pictures(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < pictures.size(); ++i)
        threads.emplace_back([&, i] {
            NativeCompositor compositor(scene, QString());
            const auto answer = compositor.textImage("text:t", *scene, std::nullopt);
            if (answer && answer->image) pictures[i] = *answer->image;
        });
    for (std::thread& thread : threads) thread.join();
    for (const QImage& picture : pictures) {
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture, pictures.front());
    }

    // The next id tells how many were registered before it.
    const int next = QFontDatabase::addApplicationFont(fonts.filePath(files.front()));
    EXPECT_EQ(next, files.size());
    QStringList families;
    for (int id = 0; id < next; ++id) families << QFontDatabase::applicationFontFamilies(id);
    EXPECT_TRUE(families.contains("DejaVu Sans")) << families.join(", ").toStdString();
}
