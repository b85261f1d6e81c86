/*
 * Records which item ids are held and tells a running clean-up what was held when it began or
 * since. One counter, raised under the mutex, stamps holds, releases and watches, so comparing two
 * stamps tells which came first. A released entry stays in the table while a watch that began
 * before its release is open.
 */
#include "MediaHolds.h"

#include "MediaHold.h"

#include <limits>

namespace brivon {

MediaHolds::Watch::~Watch() {
    if (const auto holds = holds_.lock()) holds->endWatch(start_);
}

std::set<QString> MediaHolds::Watch::ids() const {
    const auto holds = holds_.lock();
    return holds ? holds->idsSince(start_) : std::set<QString>{};
}

std::shared_ptr<MediaHold> MediaHolds::hold(std::set<QString> ids) {
    const std::lock_guard lock(mutex_);
    const std::uint64_t key = ++clock_;
    entries_[key] = Entry{.ids = std::move(ids), .released = std::nullopt};
    return std::make_shared<MediaHold>(weak_from_this(), key);
}

std::shared_ptr<MediaHolds::Watch> MediaHolds::watch() {
    const std::lock_guard lock(mutex_);
    const std::uint64_t start = ++clock_;
    watches_.insert(start);
    return std::make_shared<Watch>(weak_from_this(), start);
}

void MediaHolds::add(std::uint64_t key, const QString& id) {
    const std::lock_guard lock(mutex_);
    if (auto entry = entries_.find(key); entry != entries_.end() && !entry->second.released) entry->second.ids.insert(id);
}

void MediaHolds::release(std::uint64_t key) {
    const std::lock_guard lock(mutex_);
    auto entry = entries_.find(key);
    if (entry == entries_.end() || entry->second.released) return;
    entry->second.released = ++clock_;
    prune();
}

std::set<QString> MediaHolds::idsSince(std::uint64_t start) const {
    const std::lock_guard lock(mutex_);
    std::set<QString> ids;
    // For a watch begun at 5, a hold released at 7 still counts and one released at 3 does not.
    for (const auto& [key, entry] : entries_)
        if (!entry.released || *entry.released > start) ids.insert(entry.ids.begin(), entry.ids.end());
    return ids;
}

void MediaHolds::endWatch(std::uint64_t start) {
    const std::lock_guard lock(mutex_);
    if (auto watch = watches_.find(start); watch != watches_.end()) watches_.erase(watch);
    prune();
}

void MediaHolds::prune() {
    // With no watch open the limit is the largest value, so released entries all go; otherwise the
    // earliest start, first in the sorted multiset, decides.
    const std::uint64_t oldest = watches_.empty() ? std::numeric_limits<std::uint64_t>::max() : *watches_.begin();
    std::erase_if(entries_, [oldest](const auto& item) { return item.second.released && *item.second.released < oldest; });
}

}  // namespace brivon
