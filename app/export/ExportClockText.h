#pragma once

#include "model/Duration.h"

#include <QString>

namespace brivon {

// "MM:SS": whole minutes (not wrapped at 60) and whole seconds, each at least two digits.
QString exportClockText(Duration time);

}  // namespace brivon
