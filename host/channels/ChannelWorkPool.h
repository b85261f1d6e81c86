#pragma once

#include "uiengine/ChannelValue.h"
#include "uiengine/MethodChannel.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

namespace brivon::host {

// The background threads of one host channel: each call's work runs on them and its outcome is
// answered on the main thread. Work that throws answers null, after a log line. Calls still
// waiting when the pool goes get no answer of it; queued work is dropped, and running work sees
// `stopping()` raised and may end early.
class ChannelWorkPool {
public:
    // `failureLog` opens the log line of a failed work item ("[video] falha ao ...").
    ChannelWorkPool(int threads, QString failureLog);
    ~ChannelWorkPool();
    ChannelWorkPool(const ChannelWorkPool&) = delete;
    ChannelWorkPool& operator=(const ChannelWorkPool&) = delete;

    // Main thread only.
    void answerLater(const ui::MethodResponder& respond, std::function<ui::ChannelValue()> work);

    // Raised once the pool is going; work items may poll it.
    std::shared_ptr<const std::atomic_bool> stopping() const { return stopping_; }

private:
    struct Waiting;

    QString failureLog_;
    std::shared_ptr<Waiting> waiting_;
    std::unique_ptr<QThreadPool> pool_;
    std::shared_ptr<std::atomic_bool> stopping_;
};

}  // namespace brivon::host
