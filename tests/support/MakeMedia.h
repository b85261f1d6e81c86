#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace brivon::testing {

// Makes a media file with the ffmpeg command from its lavfi sources; fails the test when it cannot.
inline void makeMedia(const QString& file, const QStringList& arguments) {
    QDir().mkpath(QFileInfo(file).path());
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments + QStringList{file});
    ASSERT_TRUE(ffmpeg.waitForFinished(60'000)) << "ffmpeg did not finish";
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
}

}  // namespace brivon::testing
