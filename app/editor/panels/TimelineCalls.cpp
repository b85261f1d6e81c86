#include "TimelineCalls.h"

namespace brivon {

std::optional<QString> addLayerClip(state::Container&, const QString&, Duration, PaintSourcePtr, std::optional<Duration>) {
    return std::nullopt;
}

}  // namespace brivon
