#pragma once

#include "state/Provider.h"

#include <QDateTime>

#include <functional>

namespace brivon {

// The current time in UTC.
using Clock = std::function<QDateTime()>;

// The system clock; tests move it on.
extern const state::Provider<Clock> clockProvider;

}  // namespace brivon
