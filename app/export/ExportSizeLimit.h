#pragma once

#include "VideoCodec.h"

#include <QSizeF>
#include <QtGlobal>

namespace brivon {

// The largest frame an export can write: the codec's largest side, and the memory its frames in
// flight take (the writer's pool of five pictures and three converted for the encoder, the
// encoder's own frames). A size beyond
// either is offered smaller, at its own aspect, with the reason.
struct ExportSizeLimit {
    enum class Reason { none, codec, memory };

    // What the bytes of a pixel come to across every frame an export holds at once.
    static constexpr qint64 bytesPerPixel = 64;

    // The size offered, with even sides, and why it is smaller than the one asked for.
    QSizeF size;
    Reason reason = Reason::none;

    // The largest width or height the codec's encoder takes.
    static int largestSide(VideoCodec codec);
    // What an export may take of this machine's memory: half of it.
    static qint64 memoryBudget();
    // The size itself when it fits; else the largest one at its aspect that does.
    static ExportSizeLimit of(const QSizeF& wanted, VideoCodec codec, qint64 memoryBytes = memoryBudget());

    bool operator==(const ExportSizeLimit&) const = default;
};

}  // namespace brivon
