#pragma once

#include <QImage>
#include <QString>

#include <memory>

// Writes pictures of one size as an H.264 MP4 at a fixed frame rate (MPEG-4 part 2 when the
// FFmpeg build has no H.264 encoder). Raises std::runtime_error when a step fails; the file is
// complete once finish() returned.
class LoopEncoder {
public:
    LoopEncoder(const QString& file, int width, int height, int fps);
    ~LoopEncoder();
    LoopEncoder(const LoopEncoder&) = delete;
    LoopEncoder& operator=(const LoopEncoder&) = delete;

    void add(const QImage& frame);
    void finish();

private:
    struct Codec;
    void drain(bool flushing);

    std::unique_ptr<Codec> codec_;
};
