/*
 * Translates between codecs, the names used for them and their file extensions.
 */
#include "VideoCodec.h"

namespace brivon {

QString videoCodecName(VideoCodec codec) {
    switch (codec) {
    case VideoCodec::h264:
        return QStringLiteral("h264");
    case VideoCodec::hevc:
        return QStringLiteral("hevc");
    case VideoCodec::prores:
        return QStringLiteral("prores");
    }
    // Reached only by a value outside the enum.
    return {};
}

VideoCodec videoCodecOf(const QString& name) {
    if (name == u"hevc") return VideoCodec::hevc;
    if (name == u"prores") return VideoCodec::prores;
    // The comparison is case-sensitive, so "HEVC" ends here too, as does an empty name.
    return VideoCodec::h264;
}

QString videoCodecExtension(VideoCodec codec) {
    return codec == VideoCodec::prores ? QStringLiteral("mov") : QStringLiteral("mp4");
}

}  // namespace brivon
