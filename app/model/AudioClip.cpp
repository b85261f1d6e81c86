/*
 * Works out how loud a clip is at a timeline time.
 */
#include "AudioClip.h"

#include "Clip.h"

#include <algorithm>

namespace brivon {

double AudioClip::gainAt(Duration t) const {
    // The end is exclusive, so of two clips placed back to back only the later sounds at the seam.
    if (!(start <= t && t < start + length)) return 0;
    return std::clamp(volume * fadeFactorAt(start, length, fadeIn, fadeOut, t), 0.0, 1.0);
}

}  // namespace brivon
