#pragma once

namespace brivon {

// The host's channel that decodes media sound: "pcm" for analysis, "peaks" for drawing.
inline constexpr char waveformChannelName[] = "app.brivon/waveform";

}  // namespace brivon
