#include "ChannelWorkPool.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThreadPool>

#include <map>

namespace brivon::host {

// The calls whose work runs, by number. Main thread only: the workers hold it weakly and hand
// their outcome over through the main thread's event loop.
struct ChannelWorkPool::Waiting {
    std::map<quint64, ui::MethodResponder> responders;
    quint64 next = 0;
};

ChannelWorkPool::ChannelWorkPool(int threads, QString failureLog)
    : failureLog_(std::move(failureLog)),
      waiting_(std::make_shared<Waiting>()),
      pool_(std::make_unique<QThreadPool>()),
      stopping_(std::make_shared<std::atomic_bool>(false)) {
    pool_->setMaxThreadCount(threads);
}

ChannelWorkPool::~ChannelWorkPool() {
    waiting_.reset();
    pool_->clear();
    stopping_->store(true);
    pool_->waitForDone();
}

void ChannelWorkPool::answerLater(const ui::MethodResponder& respond, std::function<ui::ChannelValue()> work) {
    const quint64 call = ++waiting_->next;
    waiting_->responders.emplace(call, respond);
    pool_->start([waiting = std::weak_ptr<Waiting>(waiting_), call, work = std::move(work), log = failureLog_] {
        // Nothing may leave a pool thread: a failure of any kind is a null answer.
        ui::ChannelValue result;
        try {
            result = work();
        } catch (const std::exception& error) {
            qWarning().noquote() << log << error.what();
        } catch (...) {
            qWarning().noquote() << log << "(falha desconhecida)";
        }
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        QMetaObject::invokeMethod(
            application,
            [waiting, call, result = std::move(result)] {
                const std::shared_ptr<Waiting> alive = waiting.lock();
                if (!alive) return;
                const auto found = alive->responders.find(call);
                if (found == alive->responders.end()) return;
                const ui::MethodResponder respond = found->second;
                alive->responders.erase(found);
                respond.success(result);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace brivon::host
