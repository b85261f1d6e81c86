/*
 * Pairs a list ordered by use with a hash of iterators into it, so neither a lookup nor an
 * eviction searches the list.
 */
#include "TextPictureCache.h"

namespace brivon {

std::optional<QImage> TextPictureCache::find(const QString& recipe) {
    const auto found = index_.constFind(recipe);
    if (found == index_.cend()) return std::nullopt;
    // Moves the node itself, so the iterator stored in index_ stays valid.
    entries_.splice(entries_.begin(), entries_, *found);
    return entries_.front().second;
}

void TextPictureCache::insert(const QString& recipe, const QImage& picture) {
    if (const auto found = index_.constFind(recipe); found != index_.cend()) {
        used_ -= (*found)->second.sizeInBytes();
        entries_.erase(*found);
    }
    entries_.emplace_front(recipe, picture);
    index_.insert(recipe, entries_.begin());
    used_ += picture.sizeInBytes();
    while (used_ > budget_ && entries_.size() > 1) {
        const Entry& last = entries_.back();
        used_ -= last.second.sizeInBytes();
        // Comes before pop_back(), since last refers into that entry.
        index_.remove(last.first);
        entries_.pop_back();
    }
}

}  // namespace brivon
