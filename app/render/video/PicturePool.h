#pragma once

#include <QImage>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace brivon {

// Memory for a decoder's pictures, handed back when the last copy of a picture goes: a fresh
// picture of a large video costs the system a page fault for every 4 KiB of it, every frame.
class PicturePool : public std::enable_shared_from_this<PicturePool> {
public:
    // At most this many unused buffers are kept.
    static constexpr std::size_t buffersKept = 3;

    static std::shared_ptr<PicturePool> create();

    // A width × height picture of 32-bit pixels (QImage::Format_RGB32) whose bytes are the pool's;
    // null when the memory cannot be had.
    QImage picture(int width, int height);

private:
    PicturePool() = default;
    struct Lease;
    static void giveBack(void* lease);

    std::mutex lock_;
    struct Buffer {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t size = 0;
    };
    std::vector<Buffer> free_;
};

}  // namespace brivon
