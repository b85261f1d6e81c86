/*
 * Polls the client from a timer owned by the context and runs the continuation once, at the first
 * tick that finds the wait over, so never before this call returns.
 */
#include "WelcomeWait.h"

#include "StationClient.h"

#include <QElapsedTimer>
#include <QTimer>

namespace brivon {

void awaitWelcome(QObject* context, const std::shared_ptr<StationClient>& client, const StationTimings& timings,
                  std::function<bool()> stop, std::function<void()> then) {
    auto* poll = new QTimer(context);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    const qint64 longest = timings.welcomeWait.count();
    auto check = [poll, client, started, longest, stop = std::move(stop), then = std::move(then)] {
        if (!(stop && stop()) && client->status() == ClientStatus::connecting && started->elapsed() < longest) return;
        poll->stop();
        // The running lambda belongs to this timer's connection, so deletion is left to the event
        // loop and `then` is still alive when called.
        poll->deleteLater();
        then();
    };
    QObject::connect(poll, &QTimer::timeout, context, check);
    poll->start(timings.welcomePoll);
}

}  // namespace brivon
