#pragma once

#include <utility>

namespace brv {

// No exception may cross the C interface: a failing call gives the function's failure result
// instead (an allocation failure inside the engine is not reported otherwise).
template <class R, class F>
R guarded(R onFailure, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        return onFailure;
    }
}

template <class F>
void guarded(F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
    }
}

}  // namespace brv
