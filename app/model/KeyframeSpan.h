#pragma once

#include <vector>

namespace brivon {

// The two keys of one property around a time: `before`, the key at or before it (of several at
// one time the last in the list), and `after`, the first key after it (of several at one time the
// first in the list). Either is nullptr when there is none; both when the property has no key.
template <class Key>
struct KeyframeSpan {
    const Key* before = nullptr;
    const Key* after = nullptr;
};

// `timeOf` gives a key's time, `matches` whether it belongs to the property asked for.
template <class Key, class Time, class TimeOf, class Matches>
KeyframeSpan<Key> keyframeSpan(const std::vector<Key>& keys, const Time& t, TimeOf timeOf, Matches matches) {
    KeyframeSpan<Key> span;
    for (const Key& key : keys) {
        if (!matches(key)) continue;
        if (timeOf(key) <= t) {
            if (!span.before || timeOf(key) >= timeOf(*span.before)) span.before = &key;
        } else if (!span.after || timeOf(key) < timeOf(*span.after)) {
            span.after = &key;
        }
    }
    return span;
}

}  // namespace brivon
