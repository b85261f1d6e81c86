/*
 * Passes one messenger to the five plugins; they are built in the header's order and destroyed in
 * reverse.
 */
#include "HostChannels.h"

#include "ChannelNames.h"

namespace brivon::host {

HostChannels::HostChannels(const ui::Messenger& messenger)
    : export_(messenger),
      vision_(messenger),
      waveform_(messenger),
      audio_(messenger),
      thumbnail_(messenger) {}

}  // namespace brivon::host
