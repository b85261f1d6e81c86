#pragma once

#include <QImage>

#include <cstdint>

struct AVFrame;

// Drawn frames into the encoders' pixel formats: full-range RGB into limited-range BT.709 (Y 16..235,
// chroma 16..240, or four times that in 10 bits), in fixed point rounded to the nearest level.
// Each chroma sample is the average of the pixels it covers; at an odd width or height the last
// column or row stands in for the missing one. Colours are taken as stored, alpha ignored: the
// frames are opaque.
//
// Sixteen pixels at a time with AVX2 where the processor has it, else one at a time, to the same
// bytes; `widest` false keeps to the second.
namespace brivon::host::yuvConversion {

// `image`: 32-bit pixels, in RGBA8888 byte order for the RGBA8888 and RGBX8888 formats, else as
// Format_ARGB32 stores them. `planes` and `linesizes` as FFmpeg's frames give them, of the image's
// size.
void toYuv420p(const QImage& image, std::uint8_t* const planes[], const int linesizes[], bool widest = true);
// The same into 10-bit 4:2:2, little-endian words.
void toYuv422p10(const QImage& image, std::uint8_t* const planes[], const int linesizes[], bool widest = true);
// Into the frame's own planes, by its format (yuv420p or yuv422p10le, the encoders' formats);
// false, and nothing written, for any other format.
bool toFrame(const QImage& image, AVFrame* frame);

}  // namespace brivon::host::yuvConversion
