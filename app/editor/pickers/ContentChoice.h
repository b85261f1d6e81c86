#pragma once

#include "editor/library/LibraryEffect.h"
#include "model/Duration.h"
#include "model/PaintSource.h"

#include <QString>

#include <optional>
#include <variant>

namespace brivon {

// A paint to show: a media item's picture or video, a colour or a text.
struct PaintChoice {
    PaintSourcePtr paint;
    // Videos only, when known.
    std::optional<Duration> mediaDuration;
    // The media item's name, or the text's.
    std::optional<QString> name;
};

// An effect of the library.
struct EffectChoice {
    LibraryEffectPtr effect;
};

// What the content picker returns.
using ContentChoice = std::variant<PaintChoice, EffectChoice>;

}  // namespace brivon
