#pragma once

#include <QFuture>
#include <QVariantMap>

namespace brivon {

// The description of this device that analytics attach to a session. Not built yet: the future
// fails, so no session carries a made-up description.
QFuture<QVariantMap> deviceSnapshot();

}  // namespace brivon
