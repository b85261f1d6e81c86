#pragma once

#include <chrono>

namespace brivon {

// Every time in the scene model: exact microseconds, compared as integers.
using Duration = std::chrono::microseconds;

using namespace std::chrono_literals;

}  // namespace brivon
