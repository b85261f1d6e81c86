#pragma once

#include "net/CameraPanelNotifier.h"

#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace brivon::cameraPanelGeometry {

inline constexpr double smallWidth = 280;
inline constexpr double largeWidth = 560;
inline constexpr double toolbarHeight = 40;
inline constexpr double margin = 16;
inline constexpr double topInset = 72;
// Room left under a bottom-pinned panel for the timeline.
inline constexpr double bottomInset = 220;

// The panel's size: the picture at the frame's aspect (4:3 before the first frame) over the
// toolbar.
QSizeF size(const CameraPanelState& state, const QSize& frame);
// Where the panel sits on a screen of this size: its free position or its pinned corner, kept
// inside the screen as far as it fits.
QRectF rect(const CameraPanelState& state, const QSize& frame, const QSizeF& screen);
// The corner of the quadrant that holds the panel's centre.
QPoint nearestCorner(const QRectF& panel, const QSizeF& screen);

}  // namespace brivon::cameraPanelGeometry
