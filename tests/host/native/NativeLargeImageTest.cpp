// Photos of many megapixels in the host's own drawing (app-drawn outputs' text pictures, native
// export): read scaled down instead of failing at the image reader's allocation limit.
#include "native/NativeCompositor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace brivon;

TEST(NativeLargeImage, APhotoOfFortyEightMegapixelsIsReadScaledAndDrawn) {
    QTemporaryDir media;
    ASSERT_TRUE(QDir().mkpath(media.filePath("library")));
    QImage photo(8000, 6000, QImage::Format_RGB32);
    photo.fill(QColor(0, 200, 0));
    ASSERT_TRUE(photo.save(media.filePath("library/photo.png")));
    const Json layer{{"id", "p"},
                     {"shape", {{"kind", "quad"}, {"vertices", Json::array({{0, 0}, {1, 0}, {1, 1}, {0, 1}})}}},
                     {"paint", {{"type", "image"}, {"path", "library/photo.png"}}}};
    struct Case {
        QSize output;
        int longerSide;
    };
    // At most 4096 on the longer side, or the output's where that is larger.
    for (const Case c : {Case{{1920, 1080}, 4096}, Case{{7680, 4320}, 7680}}) {
        NativeCompositor compositor(
            std::make_shared<const NativeScene>(Json{{"mappings", Json::array({layer})}, {"groups", Json::array()}},
                                                c.output.width(), c.output.height()),
            media.path());
        const std::optional<NativePicture> picture = compositor.source(compositor.scene().layers()[0].paint, std::nullopt, {}, NativeVideoUse{});
        ASSERT_TRUE(picture);
        EXPECT_EQ(std::max(picture->image.width(), picture->image.height()), c.longerSide);
        EXPECT_EQ(picture->image.width() * 3, picture->image.height() * 4);
    }
    NativeCompositor compositor(
        std::make_shared<const NativeScene>(Json{{"mappings", Json::array({layer})}, {"groups", Json::array()}}, 640, 360),
        media.path());
    QImage frame;
    compositor.render(0, frame);
    EXPECT_EQ(frame.pixelColor(320, 180), QColor(0, 200, 0));
}
