#include "HostChannels.h"

#include "ChannelNames.h"

namespace brivon::host {

HostChannels::HostChannels(const ui::Messenger& messenger)
    : export_(messenger),
      vision_(channelNames::vision, messenger),
      waveform_(messenger),
      audio_(messenger),
      thumbnail_(channelNames::thumbnail, messenger) {}

}  // namespace brivon::host
