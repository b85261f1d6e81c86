#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace brivon {

class MediaHolds;

// Keeps library items out of every clean-up until it is released or goes (see MediaHolds).
// Made by MediaHolds::hold; safe on any thread.
class MediaHold {
public:
    MediaHold(std::weak_ptr<MediaHolds> holds, std::uint64_t key) : holds_(std::move(holds)), key_(key) {}
    ~MediaHold();
    MediaHold(const MediaHold&) = delete;
    MediaHold& operator=(const MediaHold&) = delete;

    // Nothing once released.
    void add(const QString& id);
    // Once; later calls do nothing.
    void release();

private:
    std::weak_ptr<MediaHolds> holds_;
    std::uint64_t key_;
};

}  // namespace brivon
