#pragma once

#include "model/Json.h"

#include <QPointF>

#include <optional>
#include <vector>

namespace brivon {

// One outline point, normalised to the output (y down), with its Bézier handles as offsets from
// it: the curve that ends here leaves through p + inH, the one that starts here through p + outH.
struct NativeVertex {
    QPointF p;
    std::optional<QPointF> inH;
    std::optional<QPointF> outH;

    // [x, y, …] (a list of at least two numbers, no handles) or {"x", "y", "in", "out"} with
    // numbers x and y; none for anything else.
    static std::optional<NativeVertex> read(const Json& entry);
    // Every entry that reads, in order; nothing for a value that is not a list.
    static std::vector<NativeVertex> readList(const Json& value);

    bool operator==(const NativeVertex&) const = default;
};

}  // namespace brivon
