#pragma once

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brivon::testing {

// A media root whose library holds one small white picture, "library/white.png".
inline void putWhitePicture(const QTemporaryDir& media) {
    ASSERT_TRUE(media.isValid());
    ASSERT_TRUE(QDir().mkpath(media.filePath("library")));
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(qRgb(255, 255, 255));
    ASSERT_TRUE(picture.save(media.filePath("library/white.png")));
}

}  // namespace brivon::testing
