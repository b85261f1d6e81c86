// The video writer's colour conversion: exact BT.709 levels of a few colours, libswscale's conversion
// of the same pictures (what the writer used before) within a level or two, and the AVX2 path
// byte for byte as the plain one.
#include "export/YuvConversion.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

using namespace brivon::host;

namespace {

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// One of the two formats the writer gives its encoders.
struct Target {
    const char* name;
    AVPixelFormat format;
    bool tenBit;
    // Rows per chroma row.
    int chromaRows;
};
const Target yuv420p{"yuv420p", AV_PIX_FMT_YUV420P, false, 2};
const Target yuv422p10{"yuv422p10le", AV_PIX_FMT_YUV422P10LE, true, 1};

void convert(const Target& target, const QImage& image, std::uint8_t* const planes[], const int linesizes[], bool widest) {
    if (target.tenBit)
        yuvConversion::toYuv422p10(image, planes, linesizes, widest);
    else
        yuvConversion::toYuv420p(image, planes, linesizes, widest);
}

FramePtr frameOf(const Target& target, int width, int height) {
    FramePtr frame(av_frame_alloc());
    frame->format = target.format;
    frame->width = width;
    frame->height = height;
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
}

// Sample (x, y) of a plane, chroma planes in their own (smaller) coordinates.
int sampleOf(const std::uint8_t* const planes[], const int linesizes[], const Target& target, int plane, int x, int y) {
    const std::uint8_t* row = planes[plane] + static_cast<qsizetype>(y) * linesizes[plane];
    return target.tenBit ? row[2 * x] | row[2 * x + 1] << 8 : row[x];
}

QSize planeSize(const Target& target, int plane, int width, int height) {
    if (plane == 0) return {width, height};
    return {(width + 1) / 2, (height + target.chromaRows - 1) / target.chromaRows};
}

// Every pixel's bytes set to the colour and alpha as they are, premultiplied or not.
QImage flat(QRgb colour, QImage::Format format, int width, int height) {
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            if (format == QImage::Format_ARGB32_Premultiplied)
                reinterpret_cast<QRgb*>(row)[x] = colour;
            else
                std::copy_n(std::array<uchar, 4>{uchar(qRed(colour)), uchar(qGreen(colour)), uchar(qBlue(colour)),
                                                 uchar(qAlpha(colour))}.begin(), 4, row + 4 * x);
        }
    }
    return image;
}

// Opaque random pixels.
QImage noise(int width, int height, QImage::Format format, std::mt19937& random) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) row[x] = random() | 0xff000000u;
    }
    return image.convertToFormat(format);
}

// Three bands across: gentle gradients, flat blocks of 8 × 8, random pixels.
QImage fixture(int width, int height, QImage::Format format) {
    std::mt19937 random(7);
    const std::array<QRgb, 5> colours{0xffd02010, 0xff10c040, 0xff2030e0, 0xfff0f0f0, 0xff404040};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (x < width / 3)
                row[x] = qRgb(40 + 2 * x, std::min(255, 30 + 3 * y), std::max(0, 220 - x - y));
            else if (x < 2 * width / 3)
                row[x] = colours[(x / 8 + y / 8) % colours.size()];
            else
                row[x] = random() | 0xff000000u;
        }
    }
    return image.convertToFormat(format);
}

// Whether no channel steps by more than a few levels between neighbours in the pixels from
// (left, top) to (right, bottom), clipped to the picture.
bool smooth(const QImage& image, int left, int top, int right, int bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image.width() - 1);
    bottom = std::min(bottom, image.height() - 1);
    const auto step = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    };
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            if (x > left && step(image.pixel(x, y), image.pixel(x - 1, y)) > 4) return false;
            if (y > top && step(image.pixel(x, y), image.pixel(x, y - 1)) > 4) return false;
        }
    }
    return true;
}

}  // namespace

TEST(YuvConversion, GivesBt709LimitedRangeLevelsOfPrimariesAndGreys) {
    struct Case {
        const char* name;
        QRgb colour;
        std::array<int, 3> yuv8;
        std::array<int, 3> yuv10;
    };
    const Case cases[] = {
        {"black", 0xff000000, {16, 128, 128}, {64, 512, 512}},
        {"white", 0xffffffff, {235, 128, 128}, {940, 512, 512}},
        {"grey", 0xff808080, {126, 128, 128}, {504, 512, 512}},
        {"red", 0xffff0000, {63, 102, 240}, {250, 409, 960}},
        {"green", 0xff00ff00, {173, 42, 26}, {691, 167, 105}},
        {"blue", 0xff0000ff, {32, 240, 118}, {127, 960, 471}},
        // Alpha is not looked at: the colour is taken as stored.
        {"see-through", 0x00ffffff, {235, 128, 128}, {940, 512, 512}},
    };
    for (const Case& c : cases) {
        for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888_Premultiplied}) {
            for (const Target& target : {yuv420p, yuv422p10}) {
                for (const bool widest : {true, false}) {
                    SCOPED_TRACE(::testing::Message() << c.name << ' ' << format << ' ' << target.name << " widest " << widest);
                    // 37 × 3: sixteen at a time, then a tail, and an odd last row and column.
                    const QImage image = flat(c.colour, format, 37, 3);
                    const FramePtr frame = frameOf(target, image.width(), image.height());
                    convert(target, image, frame->data, frame->linesize, widest);
                    const std::array<int, 3>& expected = target.tenBit ? c.yuv10 : c.yuv8;
                    for (int plane = 0; plane < 3; ++plane) {
                        const QSize size = planeSize(target, plane, image.width(), image.height());
                        int wrong = 0;
                        for (int y = 0; y < size.height(); ++y)
                            for (int x = 0; x < size.width(); ++x)
                                wrong += sampleOf(frame->data, frame->linesize, target, plane, x, y) != expected[plane];
                        EXPECT_EQ(wrong, 0) << "plane " << plane << " sample 0: "
                                            << sampleOf(frame->data, frame->linesize, target, plane, 0, 0);
                    }
                }
            }
        }
    }
}

// A red and blue checker of odd size: every chroma sample weighs red and blue alike, the last
// column and row standing in for the missing ones, except 4:2:2's last column (red or blue by
// row) and 4:2:0's corner (red alone).
TEST(YuvConversion, ChromaIsTheAverageOfThePixelsItCovers) {
    const std::array<int, 2> red8{102, 240}, mixed8{171, 179};
    const std::array<int, 2> red10{409, 960}, blue10{960, 471}, mixed10{685, 715};
    for (const bool widest : {true, false}) {
        for (const Target& target : {yuv420p, yuv422p10}) {
            SCOPED_TRACE(::testing::Message() << target.name << " widest " << widest);
            QImage image(37, 5, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, (x + y) % 2 ? 0xff0000ff : 0xffff0000);
            const FramePtr frame = frameOf(target, image.width(), image.height());
            convert(target, image, frame->data, frame->linesize, widest);
            const QSize samples = planeSize(target, 1, image.width(), image.height());
            for (int y = 0; y < samples.height(); ++y) {
                for (int x = 0; x < samples.width(); ++x) {
                    const bool lastColumn = x == samples.width() - 1;
                    std::array<int, 2> expected = target.tenBit ? mixed10 : mixed8;
                    if (target.tenBit && lastColumn) expected = y % 2 ? blue10 : red10;
                    if (!target.tenBit && lastColumn && y == samples.height() - 1) expected = red8;
                    EXPECT_EQ(sampleOf(frame->data, frame->linesize, target, 1, x, y), expected[0]) << x << ", " << y;
                    EXPECT_EQ(sampleOf(frame->data, frame->linesize, target, 2, x, y), expected[1]) << x << ", " << y;
                }
            }
            // Luma stays apart: red's and blue's.
            EXPECT_EQ(sampleOf(frame->data, frame->linesize, target, 0, 0, 0), target.tenBit ? 250 : 63);
            EXPECT_EQ(sampleOf(frame->data, frame->linesize, target, 0, 1, 0), target.tenBit ? 127 : 32);
        }
    }
}

// libswscale as the writer used it: bilinear, full-range RGB into limited-range BT.709.
FramePtr swscaled(const QImage& image, const Target& target) {
    const AVPixelFormat source = image.format() == QImage::Format_ARGB32_Premultiplied ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGBA;
    SwsContext* sws = sws_getContext(image.width(), image.height(), source, image.width(), image.height(), target.format,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    EXPECT_NE(sws, nullptr);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    FramePtr frame = frameOf(target, image.width(), image.height());
    const std::uint8_t* planes[4] = {image.constBits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(sws, planes, strides, 0, image.height(), frame->data, frame->linesize);
    sws_freeContext(sws);
    return frame;
}

// Luma everywhere; chroma where the picture is smooth around the pixels a sample covers, since
// libswscale weighs a wider neighbourhood (a few taps, co-sited at the left) than the pixels
// themselves.
TEST(YuvConversion, AgreesWithSwscaleOnGradientsFlatColoursAndNoise) {
    for (const QSize size : {QSize(96, 64), QSize(61, 37), QSize(25, 9)}) {
        for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888_Premultiplied}) {
            for (const Target& target : {yuv420p, yuv422p10}) {
                SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height() << ' ' << format << ' ' << target.name);
                const QImage image = fixture(size.width(), size.height(), format);
                const FramePtr ours = frameOf(target, size.width(), size.height());
                convert(target, image, ours->data, ours->linesize, true);
                const FramePtr theirs = swscaled(image, target);
                const int tolerance = target.tenBit ? 8 : 2;
                int compared = 0;
                for (int plane = 0; plane < 3; ++plane) {
                    const QSize samples = planeSize(target, plane, size.width(), size.height());
                    const int across = plane == 0 ? 1 : 2;
                    const int down = plane == 0 ? 1 : target.chromaRows;
                    for (int y = 0; y < samples.height(); ++y) {
                        for (int x = 0; x < samples.width(); ++x) {
                            if (plane > 0 && !smooth(image, across * x - 2, down * y - 2, across * x + 3, down * y + 3)) continue;
                            compared += plane > 0;
                            const int a = sampleOf(ours->data, ours->linesize, target, plane, x, y);
                            const int b = sampleOf(theirs->data, theirs->linesize, target, plane, x, y);
                            EXPECT_LE(std::abs(a - b), tolerance) << "plane " << plane << " at " << x << ", " << y;
                        }
                    }
                }
                const QSize chroma = planeSize(target, 1, size.width(), size.height());
                // The gradients' and the blocks' insides: about a third of the chroma samples.
                EXPECT_GT(compared, 2 * chroma.width() * chroma.height() / 4);
            }
        }
    }
}

// Pictures of every width up to 70 (tails of every length after whole groups of sixteen), odd and
// even heights, rows longer than the picture in the source and in every plane.
TEST(YuvConversion, Avx2AndPlainPathsGiveTheSameBytes) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 random(11);
    constexpr std::uint8_t untouched = 0xa5;
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888}) {
        for (const Target& target : {yuv420p, yuv422p10}) {
            for (int width = 1; width <= 70; ++width) {
                for (const int height : {1, 2, 5}) {
                    SCOPED_TRACE(::testing::Message() << format << ' ' << target.name << ' ' << width << "x" << height);
                    // The source's rows padded by 0..3 pixels.
                    const QImage padded = noise(width + width % 4, height, format, random);
                    const QImage image(padded.constBits(), width, height, padded.bytesPerLine(), format);
                    const int bytes = target.tenBit ? 2 : 1;
                    const std::array<int, 3> linesizes{bytes * (width + 3), bytes * ((width + 1) / 2 + 1), bytes * ((width + 1) / 2 + 5)};
                    std::array<std::vector<std::uint8_t>, 2> results;
                    for (const bool widest : {true, false}) {
                        std::vector<std::uint8_t>& out = results[widest];
                        out.assign(static_cast<std::size_t>((linesizes[0] + linesizes[1] + linesizes[2]) * height + 64),
                                   untouched);
                        std::uint8_t* const planes[3] = {out.data(), out.data() + linesizes[0] * height,
                                                         out.data() + (linesizes[0] + linesizes[1]) * height};
                        convert(target, image, planes, linesizes.data(), widest);
                    }
                    EXPECT_EQ(results[true], results[false]);
                    // Nothing is written past a plane's samples.
                    const std::vector<std::uint8_t>& out = results[true];
                    for (int plane = 0, start = 0; plane < 3; start += linesizes[plane] * height, ++plane) {
                        const QSize samples = planeSize(target, plane, width, height);
                        for (int y = 0; y < height; ++y) {
                            const int from = y < samples.height() ? samples.width() * bytes : 0;
                            for (int i = from; i < linesizes[plane]; ++i)
                                ASSERT_EQ(out[static_cast<std::size_t>(start + y * linesizes[plane] + i)], untouched)
                                    << "plane " << plane << " row " << y << " byte " << i;
                        }
                    }
                }
            }
        }
    }
}
