/*
 * Checks the conversion of planar YUV pictures to BGRA byte for byte. Synthetic planes go through
 * the plain code, the vector code and swscale, and the outputs must be identical. Real clips are
 * then decoded twice in step, once by VideoDecoder and once directly with libavcodec, so that each
 * frame can be compared with swscale's result. Output buffers are filled beforehand with a marker
 * byte, which shows writes outside a row or picture and pixels left out.
 */
#include "MakeMedia.h"

#include "render/video/VideoDecoder.h"
#include "render/video/VideoFrameConversion.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

using namespace brivon;
using brivon::testing::makeMedia;
namespace conversion = brivon::videoFrameConversion;

namespace {

// Marker for bytes not written. A converted byte may happen to have the same value, so finding it
// inside a picture proves nothing by itself.
constexpr std::uint8_t untouched = 0x5a;

// Planes of a picture with `padding` spare bytes at the end of each row, filled by `level`.
struct Planes {
    // The picture's plane pointers lead into these vectors, so a copy of the struct would still
    // point at the original's bytes.
    std::vector<std::uint8_t> bytes[3];
    conversion::YuvPicture picture;

    Planes(int width, int height, bool halfHeight, bool fullRange, int padding) {
        picture.width = width;
        picture.height = height;
        picture.chromaHalfHeight = halfHeight;
        picture.fullRange = fullRange;
        // Rounded up, so that an odd last column or row has a chroma sample of its own: 65 pixels
        // need 33 samples, and 7 rows need 4 at half height.
        const int chromaWidth = (width + 1) / 2;
        const int chromaHeight = halfHeight ? (height + 1) / 2 : height;
        for (int i = 0; i < 3; ++i) {
            // The spare bytes are added to chroma rows as well, so no plane's stride may be taken
            // for its width.
            picture.strides[i] = (i == 0 ? width : chromaWidth) + padding;
            bytes[i].assign(static_cast<std::size_t>(picture.strides[i]) * (i == 0 ? height : chromaHeight), 0);
            picture.planes[i] = bytes[i].data();
        }
    }

    void fill(auto level) {
        for (int i = 0; i < 3; ++i) {
            const int stride = picture.strides[i];
            // Runs over the whole stride, so the padding gets values too and x can reach beyond
            // the plane's width. With a stride of 86, byte 87 is x = 1, y = 1.
            for (std::size_t at = 0; at < bytes[i].size(); ++at)
                bytes[i][at] = level(i, static_cast<int>(at % stride), static_cast<int>(at / stride));
        }
    }
};

// Takes the conversion as a function pointer so that the plain, vector and general entry points
// run under the same conditions. The stride is in bytes and may be larger than width × 4; the rest
// of each row then keeps the marker.
std::vector<std::uint8_t> converted(void (*convert)(const conversion::YuvPicture&, std::uint8_t*, int),
                                    const conversion::YuvPicture& picture, int stride) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(stride) * picture.height, untouched);
    convert(picture, out.data(), stride);
    return out;
}

// The decoder's former conversion: swscale at the same size, bilinear, its default colours.
std::vector<std::uint8_t> bySwscale(const std::uint8_t* const planes[], const int strides[], AVPixelFormat format,
                                    int width, int height) {
    // Not its note on the JPEG formats for every context.
    av_log_set_level(AV_LOG_ERROR);
    // Source and target have the same size, so only the chroma planes have to be spread over more
    // pixels.
    SwsContext* sws = sws_getContext(width, height, format, width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    EXPECT_NE(sws, nullptr);
    // Its vector code writes whole groups of up to 16 pixels, past the end of the row and of the
    // last row, and leaves a row's last pixels out when the stride has no room for such a group.
    const int stride = (width + 15) / 16 * 16 * 4;
    // A width of 70 is rounded up to 80 pixels, or 320 bytes a row. The additional row takes in
    // what is written past the last one.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(stride) * (height + 1), untouched);
    // swscale takes one pointer and one stride per plane; packed BGRA uses only the first.
    std::uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dstStrides[4] = {stride, 0, 0, 0};
    sws_scale(sws, planes, strides, 0, height, dst, dstStrides);
    sws_freeContext(sws);
    std::vector<std::uint8_t> pixels;
    // Cuts each row back to width × 4 bytes, so the result can be compared with a tightly packed
    // picture.
    for (int y = 0; y < height; ++y)
        pixels.insert(pixels.end(), out.begin() + y * stride, out.begin() + y * stride + width * 4);
    return pixels;
}

// The largest difference of any channel between two tight BGRA pictures.
int largestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // A failed expectation does not end the function, so the loop below is limited to the shorter
    // buffer.
    EXPECT_EQ(a.size(), b.size());
    int largest = 0;
    // The bytes are promoted to int before the subtraction, so a negative difference does not wrap
    // around.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

// The J formats carry full range in the format itself, which tells swscale the range without any
// further colour settings.
AVPixelFormat formatOf(bool halfHeight, bool fullRange) {
    if (halfHeight) return fullRange ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    return fullRange ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUV422P;
}

}  // namespace

TEST(VideoFrameConversion, VectorAndPlainCodeGiveTheSameBytesAndStayInsideTheRows) {
    // The vector path is called directly below and would hit unsupported instructions on a
    // processor without AVX2.
    if (!conversion::hasVectorPath()) GTEST_SKIP() << "no AVX2 here";
    // A fixed seed gives the same pictures on every run, so a failure can be repeated.
    std::mt19937 random(39);
    // Widths from 1 to 70 include rows shorter than a vector and every remainder after whole
    // vectors. The odd heights leave a last row that has a 4:2:0 chroma row to itself.
    for (const bool halfHeight : {true, false})
        for (const bool fullRange : {false, true})
            for (int width = 1; width <= 70; ++width)
                for (const int height : {1, 3, 7}) {
                    // The padding varies between 0 and 12 bytes: width 8 gets 9, while width 10
                    // gets none and its rows follow each other directly.
                    Planes planes(width, height, halfHeight, fullRange, width % 5 * 3);
                    planes.fill([&](int, int, int) { return static_cast<std::uint8_t>(random()); });
                    // Twelve spare bytes, the room of three pixels, after each row. An overrun
                    // shows there even when the next row overwrites the rest of it.
                    const int stride = width * 4 + 12;
                    const auto plain = converted(conversion::toBgraPlain, planes.picture, stride);
                    const auto vector = converted(conversion::toBgraByVector, planes.picture, stride);
                    // Index of the first differing byte, or the buffer's size if there is none.
                    // With width 70 the stride is 292, so index 300 is reported as pixel 2 of row
                    // 1.
                    const auto differs = std::mismatch(plain.begin(), plain.end(), vector.begin()).first - plain.begin();
                    ASSERT_EQ(differs, std::ssize(plain))
                        << "pixel " << differs % stride / 4 << "," << differs / stride << " of " << width << "×" << height
                        << (halfHeight ? " 4:2:0" : " 4:2:2") << (fullRange ? " full range" : "");
                    // Looking at the plain output is enough, because the vector output has just
                    // been found equal to it.
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < stride; ++x) {
                            const std::uint8_t byte = plain[y * stride + x];
                            if (x >= width * 4) {
                                ASSERT_EQ(byte, untouched) << "wrote past the row at " << x << "," << y;
                            } else if (x % 4 == 3) {
                                ASSERT_EQ(byte, 255) << "alpha at " << x / 4 << "," << y;
                            }
                        }
                }
}

// The same arithmetic as swscale's SSSE3 code, so the same bytes.
TEST(VideoFrameConversion, GivesSwscalesColours) {
    struct Picture {
        const char* name;
        // Level of plane 0-2 at a place in it.
        std::uint8_t (*level)(int plane, int x, int y);
    };
    // Each picture is converted in both ranges. In limited range luma 16 is black and 255 lies
    // above white at 235, so the flat pictures exercise the offset and the clamping. The noise is
    // computed from the position by wrapping unsigned arithmetic and is therefore the same on
    // every run.
    const Picture pictures[] = {
        {"flat orange", [](int plane, int, int) -> std::uint8_t { return plane == 0 ? 150 : plane == 1 ? 60 : 190; }},
        {"flat black", [](int plane, int, int) -> std::uint8_t { return plane == 0 ? 16 : 128; }},
        {"flat white beyond range", [](int plane, int, int) -> std::uint8_t { return plane == 0 ? 255 : 128; }},
        {"gradients", [](int plane, int x, int y) { return static_cast<std::uint8_t>(plane == 0 ? x * 3 + y : plane == 1 ? x * 7 : y * 5 + x); }},
        {"noise", [](int plane, int x, int y) { return static_cast<std::uint8_t>((x * 7919 + y * 104729 + plane * 31) * 2654435761u >> 24); }},
    };
    // Widths 65 and 70 leave 1 and 6 pixels after whole groups of 16, while 64 and 256 leave none.
    const int sizes[][2] = {{64, 36}, {65, 2}, {70, 36}, {256, 256}};
    for (const auto& picture : pictures)
        for (const auto& [width, height] : sizes)
            for (const bool halfHeight : {true, false})
                for (const bool fullRange : {false, true}) {
                    Planes planes(width, height, halfHeight, fullRange, 16);
                    planes.fill(picture.level);
                    // Tight rows, as bySwscale returns them, so that equal indexes mean equal
                    // pixels.
                    const auto ours = converted(conversion::toBgra, planes.picture, width * 4);
                    const auto theirs = bySwscale(planes.picture.planes, planes.picture.strides,
                                                  formatOf(halfHeight, fullRange), width, height);
                    EXPECT_EQ(largestDifference(ours, theirs), 0)
                        << picture.name << " " << width << "×" << height << " "
                        << av_get_pix_fmt_name(formatOf(halfHeight, fullRange));
                }
}

// Each frame of real files as the decoder gives it, against swscale on the same frame decoded here.
TEST(VideoFrameConversion, DecodedFilesKeepTheirColours) {
    QTemporaryDir folder;
    struct Clip {
        const char* name;
        QStringList encoding;
        AVPixelFormat expected;
    };
    // Limited and full range at half chroma height, and full range at full chroma height.
    const Clip clips[] = {
        {"h264.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, AV_PIX_FMT_YUV420P},
        {"h264-full.mp4", {"-c:v", "libx264", "-pix_fmt", "yuvj420p"}, AV_PIX_FMT_YUVJ420P},
        {"mjpeg.avi", {"-c:v", "mjpeg", "-pix_fmt", "yuvj422p"}, AV_PIX_FMT_YUVJ422P},
    };
    for (const Clip& clip : clips) {
        const QString path = folder.filePath(clip.name);
        makeMedia(path, QStringList{"-f", "lavfi", "-i", "testsrc2=size=200x120:rate=10", "-t", "1"} + clip.encoding);
        // A fatal failure inside makeMedia only leaves that function, so it has to be looked for
        // here before the clip is opened.
        if (::testing::Test::HasFatalFailure()) return;

        // From here two decoders read the same file independently; every item from this one is
        // paired with one frame from the other.
        auto decoder = VideoDecoder::open(path.toStdString(), {});
        AVFormatContext* format = nullptr;
        ASSERT_EQ(avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        AVCodecContext* codec = avcodec_alloc_context3(avcodec_find_decoder(format->streams[stream]->codecpar->codec_id));
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        ASSERT_EQ(avcodec_open2(codec, nullptr, nullptr), 0);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // Asks the codec for a frame first and feeds it another packet only when it has none
        // ready, since one packet need not yield one frame.
        const auto nextFrame = [&] {
            for (;;) {
                if (avcodec_receive_frame(codec, frame) == 0) return true;
                if (av_read_frame(format, packet) < 0) {
                    // A null packet starts draining. Without it the frames that the codec still
                    // holds back for reordering would not come out.
                    avcodec_send_packet(codec, nullptr);
                    return avcodec_receive_frame(codec, frame) == 0;
                }
                if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
                // Packets of other streams are skipped, but their data has to be released before
                // the next read as well.
                av_packet_unref(packet);
            }
        };

        int frames = 0;
        int largest = 0;
        std::vector<std::uint8_t> picture(200 * 120 * 4);
        // Each item before the end is taken for a picture, as the clips are made without sound.
        for (auto item = decoder->next(); item != VideoDecoder::Item::end; item = decoder->next()) {
            ASSERT_TRUE(nextFrame()) << clip.name;
            // Makes sure that the clip really has the pixel format it is meant to cover; the
            // encoder could have chosen another.
            ASSERT_EQ(frame->format, clip.expected) << clip.name;
            decoder->copyFrame(picture.data(), 200 * 4);
            const auto theirs = bySwscale(frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format),
                                          frame->width, frame->height);
            largest = std::max(largest, largestDifference(picture, theirs));
            ++frames;
        }
        // One second at 10 frames per second; a decoder that stopped early would otherwise pass
        // with fewer comparisons.
        EXPECT_EQ(frames, 10) << clip.name;
        EXPECT_EQ(largest, 0) << clip.name;
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
}

// Formats left to swscale: converted whole into a picture of their own size, nothing written past it.
TEST(VideoFrameConversion, FramesLeftToSwscaleStayInsideThePicture) {
    QTemporaryDir folder;
    const QStringList formats{"yuva420p", "yuv444p", "nv12"};
    for (const QString& format : formats) {
        const QString path = folder.filePath(format + ".mkv");
        // FFV1 is lossless and keeps the pixel format asked for. A width of 200 is 12 groups of 16
        // pixels and half a group, so pixels 192 to 199 are those a group-wise writer would
        // overrun or leave out.
        makeMedia(path, QStringList{"-f", "lavfi", "-i", "testsrc2=size=200x36:rate=10", "-t", "0.3", "-c:v", "ffv1",
                                    "-pix_fmt", format});
        if (::testing::Test::HasFatalFailure()) return;
        auto decoder = VideoDecoder::open(path.toStdString(), {});
        ASSERT_EQ(decoder->next(), VideoDecoder::Item::videoFrame) << format.toStdString();
        constexpr std::size_t size = 200 * 36 * 4;
        // The 64 bytes behind the picture have room for one whole group of 16 pixels.
        std::vector<std::uint8_t> picture(size + 64, untouched);
        decoder->copyFrame(picture.data(), 200 * 4);
        EXPECT_EQ(std::count(picture.begin() + size, picture.end(), untouched), 64) << format.toStdString();
        // The last pixels of each row are written too (the test picture has no pure colour there).
        for (int y = 0; y < 36; ++y)
            EXPECT_NE(std::count(picture.begin() + (y * 200 + 192) * 4, picture.begin() + (y * 200 + 200) * 4, untouched), 32)
                << format.toStdString() << " row " << y;
    }
}
