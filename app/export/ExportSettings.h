#pragma once

#include "ExportMode.h"
#include "VideoCodec.h"
#include "model/Duration.h"

#include <QSizeF>
#include <QtGlobal>

#include <optional>

namespace brivon {

// What the user chose in the export dialog, with the bit rate, file size and export time that
// follow from it. Immutable; copyWith makes a changed copy.
struct ExportSettings {
    QSizeF resolution;
    int fps = 30;
    VideoCodec codec = VideoCodec::h264;
    // 0..1: the factor of the video bit rate (not used for ProRes).
    double quality = 0.6;
    // 0: no sound track.
    int audioBitrateKbps = 192;
    ExportMode mode = ExportMode::native;
    Duration start{0};
    Duration end{0};

    static constexpr qint64 minBitrate = 1'000'000;
    static constexpr qint64 maxBitrate = 200'000'000;

    struct Changes {
        std::optional<QSizeF> resolution;
        std::optional<int> fps;
        std::optional<VideoCodec> codec;
        std::optional<double> quality;
        std::optional<int> audioBitrateKbps;
        std::optional<ExportMode> mode;
        std::optional<Duration> start;
        std::optional<Duration> end;
    };
    ExportSettings copyWith(const Changes& changes) const;

    // end − start, or zero when start ≥ end.
    Duration length() const;
    // Bits per second; 0 for ProRes, whose rate the host picks.
    qint64 videoBitrate() const;
    // The file size for a length, in bytes.
    qint64 estimateBytes(Duration length) const;
    // How long exporting that length takes; `hasVideoClips`: some layer has a clip whose media
    // duration is known.
    Duration estimateTime(Duration length, bool hasVideoClips) const;

    bool operator==(const ExportSettings&) const = default;
};

}  // namespace brivon
