/*
 * Checks how a provider built from a future presents itself as an AsyncValue while loading, after
 * success, after failure and during a reload. PendingWork keeps the promise of each build, so a
 * test decides when and in what order results arrive. Those results reach the container through
 * the event loop, so a test settles a promise and then polls with runUntil. Futures that are
 * already finished need no such wait.
 */
#include "state/Container.h"
#include "state/FutureProvider.h"
#include "state/Notifier.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QPromise>

#include <memory>
#include <vector>

using namespace brivon::state;
using brivon::testing::runUntil;

namespace {

// Each build hands out a promise the test settles by hand, in any order.
struct PendingWork {
    // In build order, so at(0) belongs to the first build and a reload adds the next index.
    std::vector<std::shared_ptr<QPromise<int>>> promises;

    QFuture<int> start() {
        auto promise = std::make_shared<QPromise<int>>();
        // Started before it is handed out, so the provider receives a running future without a
        // result.
        promise->start();
        promises.push_back(promise);
        return promise->future();
    }
    static void finish(const std::shared_ptr<QPromise<int>>& promise, int value) {
        promise->addResult(value);
        promise->finish();
    }
};

}  // namespace

TEST(FutureProvider, FinishedFutureGivesItsValueAtOnce) {
    const FutureProvider<int> ready{"ready", [](Ref&) { return QtFuture::makeReadyFuture(42); }};
    Container container;
    // Read without turning the event loop: a future that is already finished must not pass through
    // a loading state first.
    AsyncValue<int> value = container.read(ready);
    EXPECT_FALSE(value.isLoading());
    EXPECT_EQ(value.value(), 42);
}

TEST(FutureProvider, LoadsThenDeliversTheResultThroughTheEventLoop) {
    PendingWork work;
    const FutureProvider<int> slow{"slow", [&](Ref&) { return work.start(); }};
    Container container;
    std::vector<int> heard;
    Subscription subscription = container.listen(slow, [&](const AsyncValue<int>& next) {
        // Loading states are skipped, since value() is meant for a state that has one.
        if (next.hasValue()) heard.push_back(next.value());
    });
    EXPECT_TRUE(container.read(slow).isLoading());

    PendingWork::finish(work.promises.at(0), 7);
    ASSERT_TRUE(runUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<int>{7});
    EXPECT_FALSE(container.read(slow).isLoading());
}

TEST(FutureProvider, InvalidateKeepsTheLastValueWhileReloadingAndDropsStaleResults) {
    PendingWork work;
    const FutureProvider<int> list{"list", [&](Ref&) { return work.start(); }};
    Container container;
    // Without a listener, invalidating would only mark the holder and leave the build to the next
    // read; with one, the builds start at once.
    Subscription subscription = container.listen(list, [](const AsyncValue<int>&) {});
    PendingWork::finish(work.promises.at(0), 1);
    ASSERT_TRUE(runUntil([&] { return container.read(list).hasValue(); }));

    container.invalidate(list);
    container.invalidate(list);
    // One build from listening and one from each invalidation, the second although the first
    // reload was still running.
    ASSERT_EQ(work.promises.size(), 3u);
    AsyncValue<int> reloading = container.read(list);
    EXPECT_TRUE(reloading.isLoading());
    // The old value stays readable during the reload, so a view can go on showing it.
    EXPECT_EQ(*reloading.valueOrNull(), 1);

    // The newest build settles first. The result of the older one, 2, then arrives for a build
    // that has been superseded and must not overwrite 3.
    PendingWork::finish(work.promises.at(2), 3);
    PendingWork::finish(work.promises.at(1), 2);  // older, arrives last: dropped
    ASSERT_TRUE(runUntil([&] { return !container.read(list).isLoading(); }));
    // Works off whatever is still queued, so a late delivery of the stale 2 would show in the
    // check below.
    brivon::testing::drainEvents();
    EXPECT_EQ(container.read(list).value(), 3);
}

TEST(FutureProvider, FailureKeepsThePreviousValueAndRethrowsOnValue) {
    const StateProvider<bool> failing{"failing", false};
    const FutureProvider<int> guarded{"guarded", [&](Ref& ref) {
                                          // Watching the flag makes setting it rebuild the
                                          // provider, which turns the earlier success into a
                                          // failure.
                                          if (ref.watch(failing))
                                              return QtFuture::makeExceptionalFuture<int>(
                                                  std::make_exception_ptr(std::runtime_error("disk gone")));
                                          return QtFuture::makeReadyFuture(5);
                                      }};
    Container container;
    EXPECT_EQ(container.read(guarded).value(), 5);
    container.notifier(failing).set(true);
    AsyncValue<int> failed = container.read(guarded);
    EXPECT_TRUE(failed.hasError());
    // A failed state carries both the error and the 5 from before. valueOrNull() gives the old
    // value, while value() throws so that the failure cannot go unnoticed.
    EXPECT_EQ(*failed.valueOrNull(), 5);
    EXPECT_THROW(failed.value(), std::runtime_error);
}
