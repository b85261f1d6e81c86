#pragma once

#include <QString>

#include <cstddef>
#include <optional>

namespace brivon {

// The name of a text source: "text:" and a layer id (the layer's own text), or a layer id, "#"
// and a decimal clip index (the text of that clip, counted from 0), as the render engine names
// the text sources it asks for.
struct NativeTextKey {
    QString layerId;
    // What follows the first "#" after the layer id, when anything does.
    std::optional<QString> clipPart;

    // The first five characters (the prefix) dropped, the rest split once at "#", empty pieces
    // left out: "text:" and "text:#" name nothing, "text:a#" names layer "a", "text:a#1#2" layer
    // "a" with the clip part "1#2".
    static std::optional<NativeTextKey> parse(const QString& key);

    // The clip part as an index below `clipCount`: an optional sign and decimal digits only.
    std::optional<std::size_t> clipIndex(std::size_t clipCount) const;
};

}  // namespace brivon
