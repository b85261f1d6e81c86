/*
 * Holds commands in order of arrival and lets a new value overwrite a queued one in place. Entries
 * are numbered by arrival, and number minus `taken_` is the index in the deque, so numbers in
 * `replaceable_` stay right while the front moves.
 */
#include "OscQueue.h"

#include <algorithm>

namespace brivon {

void OscQueue::push(OscMessage message, const OscTarget& target) {
    switch (target.kind) {
    case OscTarget::Kind::ignored: return;
    case OscTarget::Kind::ordered: replaceable_.clear(); break;
    case OscTarget::Kind::single: replaceable_.remove(target.key); break;
    case OscTarget::Kind::value:
        if (const auto it = replaceable_.constFind(target.key); it != replaceable_.cend()) {
            // With `taken_` 5 and number 7, this is index 2. The new value keeps the old one's
            // place in the order.
            entries_[std::size_t(*it - taken_)].message = std::move(message);
            return;
        }
        replaceable_.insert(target.key, taken_ + entries_.size());
        break;
    }
    entries_.push_back(Entry{std::move(message), target.key});
}

std::vector<OscMessage> OscQueue::take(std::size_t count) {
    std::vector<OscMessage> front;
    const std::size_t n = std::min(count, entries_.size());
    front.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The number is compared too, since a newer value for the same key may wait behind an
        // ordered command and must stay replaceable.
        Entry& entry = entries_.front();
        // A running value is no longer there to replace.
        if (const auto it = replaceable_.constFind(entry.key); it != replaceable_.cend() && *it == taken_)
            replaceable_.erase(it);
        front.push_back(std::move(entry.message));
        entries_.pop_front();
        ++taken_;
    }
    return front;
}

void OscQueue::clear() {
    taken_ += entries_.size();
    entries_.clear();
    replaceable_.clear();
}

}  // namespace brivon
