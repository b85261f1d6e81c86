/*
 * Reads the binary signal file of an audio track and answers its bands at a given time. parse
 * checks the header and the frame count before it copies the frames, and at blends the two frames
 * around the requested time. The constructor repeats the number checks by throwing, for callers
 * that do not come through parse.
 */
#include "TrackSignals.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace brivon {

namespace {

constexpr qsizetype headerSize = 24;
constexpr quint32 fileVersion = 1;

float floatAt(const char* data) {
    const quint32 bits = qFromLittleEndian<quint32>(data);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

TrackSignals::TrackSignals(double framesPerSecond, double offsetMs, QByteArray frames)
    : framesPerSecond_(framesPerSecond), offsetMs_(offsetMs), frames_(std::move(frames)) {
    // The negated comparison also catches NaN, for which every ordering test is false.
    if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond) || !std::isfinite(offsetMs))
        throw std::invalid_argument("[model] quadros por segundo ou deslocamento inválidos");
    // Integer division drops a partial last frame: 13 bytes become 10.
    frames_.truncate(frames_.size() / 5 * 5);
}

TrackSignalsPtr TrackSignals::parse(const QByteArray& bytes) {
    if (bytes.size() < headerSize) return nullptr;
    const char* data = bytes.constData();
    if (std::memcmp(data, "BRVS", 4) != 0) return nullptr;
    if (qFromLittleEndian<quint32>(data + 4) != fileVersion) return nullptr;
    const double framesPerSecond = floatAt(data + 8);
    // Not-a-number and infinite values are refused too: they would poison every time computed.
    if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond)) return nullptr;
    const double offsetMs = floatAt(data + 12);
    if (!std::isfinite(offsetMs)) return nullptr;
    const quint64 count = qFromLittleEndian<quint32>(data + 20);
    // The 64-bit count keeps the product from wrapping. Bytes after the last counted frame are
    // ignored.
    if (count * 5 > static_cast<quint64>(bytes.size() - headerSize)) return nullptr;
    return std::make_shared<const TrackSignals>(framesPerSecond, offsetMs,
                                                bytes.sliced(headerSize, static_cast<qsizetype>(count * 5)));
}

AudioSignals TrackSignals::at(double fileMs) const {
    const qsizetype n = frameCount();
    if (n == 0) return {};
    // The position in frames: with an offset of 100 ms and 50 frames per second, 130 ms gives 1.5,
    // halfway between frames 1 and 2.
    const double x = (fileMs - offsetMs_) * framesPerSecond_ / 1000;
    if (!(x >= 0) || x > static_cast<double>(n - 1)) return {};
    const qsizetype a = static_cast<qsizetype>(std::floor(x));
    // Exactly on the last frame there is no successor, so it is blended with itself.
    const qsizetype b = a + 1 < n ? a + 1 : a;
    const double f = x - static_cast<double>(a);
    const auto* bytes = reinterpret_cast<const unsigned char*>(frames_.constData());
    const auto band = [&](int k) {
        const double from = bytes[a * 5 + k];
        const double to = bytes[b * 5 + k];
        return (from + (to - from) * f) / 255;
    };
    return {.level = band(0), .bass = band(1), .mid = band(2), .high = band(3), .beat = band(4)};
}

}  // namespace brivon
