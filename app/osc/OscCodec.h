#pragma once

#include "OscMessage.h"

#include <QByteArray>

#include <vector>

namespace brivon {

// Reads OSC 1.0 datagrams. Whatever cannot be read is dropped, never reported.
class OscCodec {
public:
    // Bundles inside this many bundles are dropped with what they hold.
    static constexpr int maxBundleDepth = 8;

    // The messages of one datagram, those of bundles in order; bundle time tags are ignored.
    static std::vector<OscMessage> decode(const QByteArray& datagram);
};

}  // namespace brivon
