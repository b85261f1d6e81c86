#pragma once

#include <QString>

namespace brivon {

// 32 lower-case hexadecimal characters, two for each of 16 bytes of the system's secure random
// source.
QString randomHexId();

}  // namespace brivon
