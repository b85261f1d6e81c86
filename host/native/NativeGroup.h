#pragma once

#include "model/Json.h"

#include <QString>

namespace brivon {

// A folder of layers: hiding it hides them, its opacity multiplies theirs.
struct NativeGroup {
    QString id;
    bool visible = true;
    double opacity = 1;

    static NativeGroup read(const Json& group);
};

}  // namespace brivon
