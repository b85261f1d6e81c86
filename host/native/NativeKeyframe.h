#pragma once

#include "model/Json.h"

#include <QString>
#include <QtGlobal>

namespace brivon {

// One key of an animated property; its easing shapes the way to the next key of that property
// ("linear", "easeIn", "easeOut", "easeInOut", "hold"; any other word acts as "linear").
struct NativeKeyframe {
    QString prop;
    qint64 timeMs = 0;
    double value = 0;
    QString easing = QStringLiteral("linear");

    static NativeKeyframe read(const Json& keyframe);
};

}  // namespace brivon
