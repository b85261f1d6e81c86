#pragma once

#include <cstdint>

// Decoded 8-bit Y'CbCr pictures into BGRA (QImage's Format_RGB32 layout), at the same size.
//
// The colours are those libswscale's SSSE3 converter gives at the same size, bit for bit: BT.601
// weights whatever the stream's colour tags say, limited or full range, and each chroma sample
// drawn unchanged over the pixels it covers. The decoder used that converter before, so pictures
// keep their colours.
namespace brivon::videoFrameConversion {

struct YuvPicture {
    // Y, Cb (U) and Cr (V) planes and the bytes from one row of each to the next.
    const std::uint8_t* planes[3] = {};
    int strides[3] = {};
    int width = 0;
    int height = 0;
    // 4:2:0 (one chroma row for two rows) rather than 4:2:2; chroma is half as wide in both. An odd
    // last column or row takes the chroma sample of its pair.
    bool chromaHalfHeight = true;
    // Levels 0..255 (the JPEG-style formats) rather than 16..235 and 16..240.
    bool fullRange = false;
};

// Writes width × height pixels, alpha 255, `stride` bytes from one row to the next, and nothing
// beyond them. Takes the AVX2 code where the processor has it.
void toBgra(const YuvPicture& picture, std::uint8_t* bgra, int stride);

// The two ways of toBgra, for tests: they give the same bytes. toBgraByVector only where
// hasVectorPath().
void toBgraPlain(const YuvPicture& picture, std::uint8_t* bgra, int stride);
bool hasVectorPath();
void toBgraByVector(const YuvPicture& picture, std::uint8_t* bgra, int stride);

}  // namespace brivon::videoFrameConversion
