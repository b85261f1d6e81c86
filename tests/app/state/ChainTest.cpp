/*
 * Checks how state::then ties a chained step to the life of a context object. Steps are delivered
 * through the event loop, so the tests drive them with runUntil and drainEvents. The context is
 * destroyed inside the step, before the step, or not at all, and the resulting future shows
 * whether the chain ended with a value, with an error or still waits. Promises settled by hand
 * decide when an inner future finishes.
 */
#include "state/Chain.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>

#include <memory>

using namespace brivon;
using brivon::testing::drainEvents;
using brivon::testing::runUntil;

namespace {

// Destroys the context from an event delivered in an event loop run inside the step, as another
// request does that leaves the page while a dialog of the step waits.
void destroyInNestedLoop(const QPointer<QObject>& context) {
    // Queued, so the deletion happens inside the event loop that runUntil turns on the next line.
    // The application is the receiver because the object being deleted should not be the one
    // delivering the call.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [context] { delete context.data(); }, Qt::QueuedConnection);
    EXPECT_TRUE(runUntil([&] { return context.isNull(); }));
}

// A chain on a fresh context whose step destroys that context and then gives `make()`; a second
// step chained on the same context sets `after` if it ever runs.
template <class Make>
auto chainDestroyingItsContext(Make make, bool& after) {
    auto* context = new QObject;
    // The step holds this guarded pointer, which turns null on deletion and so also tells the
    // nested loop when to stop.
    const QPointer<QObject> watched(context);
    auto chain = state::then(QtFuture::makeReadyFuture(), context, [watched, make](QFuture<void>) mutable {
        destroyInNestedLoop(watched);
        return make();
    });
    // The context is still alive here, because the first step waits for the event loop, which does
    // not run before the runUntil below.
    state::then(chain, context, [&after](auto) { after = true; });
    EXPECT_TRUE(runUntil([&] { return chain.isFinished(); }));
    // Gives a wrongly queued second step the chance to run, so that `after` staying false means
    // something.
    drainEvents();
    return chain;
}

bool failsAsAbandoned(QFuture<int> future) {
    try {
        // waitForFinished() rethrows the exception stored in a failed future. A future that
        // finished normally falls through to false.
        future.waitForFinished();
    } catch (const std::runtime_error& error) {
        return QString::fromUtf8(error.what()).contains("abandonada");
    }
    return false;
}

}  // namespace

TEST(Chain, AContextDestroyedInsideTheStepEndsTheChainWhateverTheStepReturns) {
    {
        bool after = false;
        QFuture<int> chain = chainDestroyingItsContext([] { return 7; }, after);
        EXPECT_EQ(chain.result(), 7) << "a value";
        EXPECT_FALSE(after);
    }
    {
        bool after = false;
        QFuture<void> chain = chainDestroyingItsContext([] {}, after);
        EXPECT_NO_THROW(chain.waitForFinished()) << "nothing";
        EXPECT_FALSE(after);
    }
    {
        bool after = false;
        QFuture<int> chain = chainDestroyingItsContext([] { return QtFuture::makeReadyFuture(8); }, after);
        EXPECT_EQ(chain.result(), 8) << "a finished future";
        EXPECT_FALSE(after);
    }
    {
        bool after = false;
        // Shared because a QPromise cannot be copied, and both the step and the test need it: one
        // hands out its future, the other settles it.
        auto pending = std::make_shared<QPromise<int>>();
        pending->start();
        QFuture<int> chain = chainDestroyingItsContext([pending] { return pending->future(); }, after);
        // The chain has finished although the promise is still open, and it did so with an error
        // because there is no value to give.
        EXPECT_TRUE(failsAsAbandoned(chain)) << "an unfinished future is not waited for";
        // Settling the promise late must change nothing: the 9 goes nowhere and the second step
        // still does not run.
        pending->addResult(9);
        pending->finish();
        drainEvents();
        EXPECT_FALSE(after);
    }
}

TEST(Chain, ALiveContextFollowsTheFutureTheStepReturns) {
    QObject context;
    auto pending = std::make_shared<QPromise<int>>();
    pending->start();
    bool stepped = false;
    QFuture<int> chain = state::then(QtFuture::makeReadyFuture(), &context, [&stepped, pending](QFuture<void>) {
        stepped = true;
        return pending->future();
    });
    ASSERT_TRUE(runUntil([&] { return stepped; }));
    // The step has run and the event queue has been worked off, so an unfinished chain shows that
    // it waits for the inner future and not merely for its turn.
    drainEvents();
    EXPECT_FALSE(chain.isFinished());
    pending->addResult(5);
    pending->finish();
    ASSERT_TRUE(runUntil([&] { return chain.isFinished(); }));
    EXPECT_EQ(chain.result(), 5);
}

TEST(Chain, AContextDestroyedBeforeTheStepRunsNothingAndAbandonsTheChain) {
    auto* context = new QObject;
    bool stepped = false;
    QFuture<int> chain = state::then(QtFuture::makeReadyFuture(), context, [&stepped](QFuture<void>) {
        stepped = true;
        return 1;
    });
    // Nothing has turned the event loop since then() was called, so the step is still pending when
    // its context goes.
    delete context;
    drainEvents();
    // The chain must finish even though its step never ran, or whoever waits on it would wait
    // forever.
    ASSERT_TRUE(chain.isFinished());
    EXPECT_TRUE(failsAsAbandoned(chain));
    EXPECT_FALSE(stepped);
}
