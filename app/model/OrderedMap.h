#pragma once

#include <QHash>
#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

namespace brivon {

// A small map from text keys that keeps its first-insertion order, so that what is written from
// it always comes out in the same order. Setting an existing key replaces its value in place.
template <class V>
class OrderedMap {
public:
    using Entry = std::pair<QString, V>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries) {
        for (const Entry& entry : entries) set(entry.first, entry.second);
    }

    void set(const QString& key, V value) {
        if (V* existing = findMutable(key))
            *existing = std::move(value);
        else
            entries_.emplace_back(key, std::move(value));
    }

    // Removes the key; false when it was absent.
    bool remove(const QString& key) {
        return std::erase_if(entries_, [&](const Entry& e) { return e.first == key; }) > 0;
    }

    // nullptr for an absent key.
    const V* find(const QString& key) const {
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
        return it == entries_.end() ? nullptr : &it->second;
    }
    bool contains(const QString& key) const { return find(key) != nullptr; }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    bool operator==(const OrderedMap& other) const = default;

private:
    V* findMutable(const QString& key) { return const_cast<V*>(std::as_const(*this).find(key)); }

    std::vector<Entry> entries_;
};

// The same entries, for users that look keys up rather than keep an order.
template <class V>
QHash<QString, V> toHash(const OrderedMap<V>& map) {
    QHash<QString, V> hash;
    for (const auto& [key, value] : map) hash.insert(key, value);
    return hash;
}

}  // namespace brivon
