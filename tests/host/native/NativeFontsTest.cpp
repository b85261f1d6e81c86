#include "native/NativeCompositor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

#include <thread>
#include <vector>

using namespace brivon;

// In a process of its own: application font ids count every registration made.
TEST(NativeFonts, RegisterOnceFromManyThreads) {
    const QDir fonts(QDir(QCoreApplication::applicationDirPath()).filePath("assets/fonts"));
    const QStringList files = fonts.entryList({"*.ttf", "*.TTF"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());

    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([] { NativeCompositor::registerFonts(); });
    for (std::thread& thread : threads) thread.join();
    NativeCompositor compositor(nullptr, QString());

    // The next id tells how many were registered before it.
    const int next = QFontDatabase::addApplicationFont(fonts.filePath(files.front()));
    EXPECT_EQ(next, files.size());
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(0).contains("DejaVu Sans"));
}
