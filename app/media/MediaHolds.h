#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace brivon {

class MediaHold;

// The library items that work in flight is going to name: an imported project's before it is in
// place, a migrated scene's before it is saved. A clean-up keeps them, and keeps those of holds
// released after it began, since its listing of the projects may have read them too early. Safe
// on any thread: a hold ends wherever its work ends.
class MediaHolds : public std::enable_shared_from_this<MediaHolds> {
public:
    // Open while a clean-up runs: what was held when it began or since.
    class Watch {
    public:
        Watch(std::weak_ptr<MediaHolds> holds, std::uint64_t start) : holds_(std::move(holds)), start_(start) {}
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

        std::set<QString> ids() const;

    private:
        std::weak_ptr<MediaHolds> holds_;
        std::uint64_t start_;
    };

    // A hold on the given item ids; more join it with MediaHold::add.
    std::shared_ptr<MediaHold> hold(std::set<QString> ids = {});
    std::shared_ptr<Watch> watch();

private:
    friend class MediaHold;

    struct Entry {
        std::set<QString> ids;
        // When it was released, on the same clock as the watches' starts.
        std::optional<std::uint64_t> released;
    };

    void add(std::uint64_t key, const QString& id);
    void release(std::uint64_t key);
    std::set<QString> idsSince(std::uint64_t start) const;
    void endWatch(std::uint64_t start);
    // Forgets released holds that no open watch began before.
    void prune();

    mutable std::mutex mutex_;
    std::uint64_t clock_ = 0;
    std::map<std::uint64_t, Entry> entries_;
    std::multiset<std::uint64_t> watches_;
};

}  // namespace brivon
