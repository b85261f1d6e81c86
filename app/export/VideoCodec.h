#pragma once

#include <QString>

namespace brivon {

// The video codec of an export: H.264 and HEVC in MP4, ProRes 422 in MOV.
enum class VideoCodec { h264, hevc, prores };

// What the host receives as "codec".
QString videoCodecName(VideoCodec codec);
// The codec of such a name; H.264 for any other.
VideoCodec videoCodecOf(const QString& name);
// "mov" for ProRes, "mp4" otherwise.
QString videoCodecExtension(VideoCodec codec);

}  // namespace brivon
