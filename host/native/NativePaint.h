#pragma once

#include "NativeTextRecipe.h"
#include "model/Json.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace brivon {

// What a layer or a clip shows. Type words with a meaning downstream: "none", "color", "image",
// "video", "asset_video", "text"; others are carried as they are.
struct NativePaint {
    QString type = QStringLiteral("none");
    quint32 argb = 0;
    // A media path, relative to the media root or beginning "assets/".
    std::optional<QString> path;
    // Only for type "text".
    std::optional<NativeTextRecipe> text;

    // A paint object; nullptr or anything but an object gives the paint of type "none".
    static NativePaint read(const Json* paint);

    bool isVideo() const { return type == u"video" || type == u"asset_video"; }
};

}  // namespace brivon
