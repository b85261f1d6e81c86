#pragma once

#include <QColor>

namespace brivon {

// The colour `t` of the way from `from` to `to` (t taken within 0..1), channel by channel.
QColor blendColour(const QColor& from, const QColor& to, double t);

}  // namespace brivon
