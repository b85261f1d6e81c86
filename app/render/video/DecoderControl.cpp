/*
 * Waits for a thread to end on Qt's global thread pool.
 */
#include "DecoderControl.h"

#include <QtConcurrent>

#include <memory>

namespace brivon {

QFuture<void> joinLater(std::thread worker) {
    if (!worker.joinable()) return QtFuture::makeReadyFuture();
    // std::thread is move-only; holding it by shared pointer keeps the lambda copyable.
    return QtConcurrent::run([worker = std::make_shared<std::thread>(std::move(worker))] { worker->join(); });
}

}  // namespace brivon
