#pragma once

#include "model/Marker.h"

#include <QWidget>

#include <functional>

namespace brivon {

// The invisible grip over a marker on the ruler: a tap asks to seek to the marker, a long press
// to edit it. Markers are not dragged.
class MarkerHandle : public QWidget {
    Q_OBJECT

public:
    static constexpr int handleWidth = 16;

    MarkerHandle(std::function<void(const MarkerPtr&)> seek, std::function<void(const MarkerPtr&)> edit,
                 QWidget* parent = nullptr);

    void display(MarkerPtr marker, double pxPerSecond);
    const MarkerPtr& marker() const { return marker_; }

private:
    MarkerPtr marker_;
};

}  // namespace brivon
