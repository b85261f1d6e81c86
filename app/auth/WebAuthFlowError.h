#pragma once

#include <stdexcept>

namespace brivon {

// A failure of the browser sign-in flow; its text holds "CANCELED" when the wait was cancelled.
class WebAuthFlowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace brivon
