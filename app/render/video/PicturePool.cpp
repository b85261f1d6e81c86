/*
 * Hands out images whose pixels live in recycled heap buffers. A request takes a free buffer of
 * exactly the needed size or allocates one, and the image carries a lease that Qt passes to
 * giveBack when its last copy goes. The lease also holds the pool, so a picture may outlive every
 * other owner of it.
 */
#include "PicturePool.h"

#include <limits>
#include <new>

namespace brivon {

struct PicturePool::Lease {
    std::shared_ptr<PicturePool> pool;
    Buffer buffer;
};

std::shared_ptr<PicturePool> PicturePool::create() {
    return std::shared_ptr<PicturePool>(new PicturePool());
}

QImage PicturePool::picture(int width, int height) {
    if (width < 1 || height < 1) return {};
    const auto stride = static_cast<std::size_t>(width) * 4;
    // Keeps the byte count within the signed size that QImage works with.
    if (static_cast<std::size_t>(height) > std::numeric_limits<qsizetype>::max() / stride) return {};
    const std::size_t size = stride * static_cast<std::size_t>(height);
    Buffer buffer;
    {
        const std::lock_guard guard(lock_);
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->size != size) continue;
            buffer = std::move(*it);
            free_.erase(it);
            break;
        }
    }
    if (!buffer.bytes) {
        buffer.bytes.reset(new (std::nothrow) unsigned char[size]);
        if (!buffer.bytes) return {};
        buffer.size = size;
    }
    // Read before the buffer is moved into the lease, which leaves the local one empty.
    unsigned char* bytes = buffer.bytes.get();
    auto* lease = new Lease{shared_from_this(), std::move(buffer)};
    QImage image(bytes, width, height, static_cast<qsizetype>(stride), QImage::Format_RGB32, &PicturePool::giveBack,
                 lease);
    if (image.isNull()) giveBack(lease);
    return image;
}

void PicturePool::giveBack(void* leased) {
    // Declared before the guard so that it is destroyed after it: the lease may hold the last
    // reference to the pool, whose mutex must be unlocked by then.
    std::unique_ptr<Lease> lease(static_cast<Lease*>(leased));
    PicturePool& pool = *lease->pool;
    const std::lock_guard guard(pool.lock_);
    if (pool.free_.size() >= buffersKept) pool.free_.erase(pool.free_.begin());
    pool.free_.push_back(std::move(lease->buffer));
}

}  // namespace brivon
