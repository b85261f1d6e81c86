#pragma once

namespace brivon {

// What the canvas's current drag drives.
enum class DragTarget {
    none,
    pan,
    pinch,
    vertex,
    edge,
    handleIn,
    handleOut,
    mapping,
    rotate,
    meshPoint,
    rubber,
    draw,
    maskVertex,
    maskHandleIn,
    maskHandleOut,
};

}  // namespace brivon
