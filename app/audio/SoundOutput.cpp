/*
 * Passes the connection's ready and lost events on to the registered listeners, and hands out one
 * output shared by the process. The listener list has no lock of its own: it relies on the
 * connection's, which callers of add and remove must hold.
 */
#include "SoundOutput.h"

#include <algorithm>
#include <mutex>

namespace brivon {

SoundOutput::SoundOutput(std::chrono::milliseconds retryInterval)
    : retryInterval_(retryInterval),
      connection_("brivon-sound",
                  {.ready =
                       [this](pa_context* context) {
                           // A copy: a listener may go (under the same lock) only after this returns.
                           for (Listener* listener : std::vector(listeners_)) listener->connected(context);
                       },
                   .lost =
                       [this] {
                           for (Listener* listener : std::vector(listeners_)) listener->lost();
                       }},
                  retryInterval) {}

std::shared_ptr<SoundOutput> SoundOutput::shared() {
    static std::mutex lock;
    // Weak, so the output ends with its last holder and the next ask makes a new one; the mutex
    // keeps two threads from each making one.
    static std::weak_ptr<SoundOutput> current;
    const std::lock_guard locked(lock);
    std::shared_ptr<SoundOutput> output = current.lock();
    if (!output) {
        output = std::make_shared<SoundOutput>();
        current = output;
    }
    return output;
}

void SoundOutput::add(Listener* listener) {
    listeners_.push_back(listener);
}

void SoundOutput::remove(Listener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

}  // namespace brivon
