/*
 * Checks how a Container builds, caches, notifies and disposes the holders that providers
 * describe. The providers at the top form small graphs: a chain, a branch, a diamond and a pair
 * with a side effect. Their build functions count how often they run, so a test can write to a
 * source through its notifier and then compare values and build counts. The values live in each
 * test's own container, while the counts are shared by the process and are reset in SetUp. Later
 * parts cover failed builds, circular watching, overrides and observers.
 */
#include "state/Container.h"
#include "state/Notifier.h"
#include "state/Provider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brivon::state;

namespace {

// These constants describe holders and carry their first values; what a test writes stays in its
// container, so the next test starts from these numbers again.
const StateProvider<int> counter{"counter", 0};
const StateProvider<bool> useLeft{"useLeft", true};
const StateProvider<int> left{"left", 10};
const StateProvider<int> right{"right", 20};

int doubledBuilds = 0;
const Provider<int> doubled{"doubled", [](Ref& ref) {
                                ++doubledBuilds;
                                return ref.watch(counter) * 2;
                            }};

int chosenBuilds = 0;
// Which side is watched depends on the flag, so the set of dependencies differs from one build to
// the next.
const Provider<int> chosen{"chosen", [](Ref& ref) {
                               ++chosenBuilds;
                               return ref.watch(useLeft) ? ref.watch(left) : ref.watch(right);
                           }};

// A diamond: sum watches two holders that both derive from counter.
const Provider<int> plusOne{"plusOne", [](Ref& ref) { return ref.watch(counter) + 1; }};
// With counter at 2, plusOne gives 3 and timesTen gives 20, so sum is 23.
const Provider<int> timesTen{"timesTen", [](Ref& ref) { return ref.watch(counter) * 10; }};
int sumBuilds = 0;
const Provider<int> sum{"sum", [](Ref& ref) {
                            ++sumBuilds;
                            return ref.watch(plusOne) + ref.watch(timesTen);
                        }};

// Equal intermediate values stop the change from spreading.
const Provider<bool> isEven{"isEven", [](Ref& ref) { return ref.watch(counter) % 2 == 0; }};
int parityTextBuilds = 0;
// Watches the parity and not the counter, so going from 2 to 4 must not rebuild it.
const Provider<std::string> parityText{"parityText", [](Ref& ref) {
                                           ++parityTextBuilds;
                                           return std::string(ref.watch(isEven) ? "even" : "odd");
                                       }};

// A side effect that runs only while something listens or watches.
int effectStarts = 0;
int effectStops = 0;
// Starts and stops are counted apart, so a test can tell a holder that is still running from one
// that was stopped and started again.
const Provider<int> ticking{"ticking",
                            [](Ref& ref) {
                                ++effectStarts;
                                ref.onDispose([] { ++effectStops; });
                                return 1;
                            },
                            Lifetime::autoDispose};
const StateProvider<bool> wantsTicking{"wantsTicking", true};
// Watches ticking only while the flag holds, so clearing the flag should release it and stop its
// effect.
const Provider<int> maybeTicking{"maybeTicking", [](Ref& ref) { return ref.watch(wantsTicking) ? ref.watch(ticking) : 0; },
                                 Lifetime::autoDispose};

class StateHolders : public ::testing::Test {
protected:
    void SetUp() override {
        // The counts outlive a container, so without this reset a test would see the builds of
        // those before it.
        doubledBuilds = chosenBuilds = sumBuilds = parityTextBuilds = 0;
        effectStarts = effectStops = 0;
    }
};

}  // namespace

TEST_F(StateHolders, ValueHolderDeliversEveryChangeToItsListenersUntilClosed) {
    Container container;
    std::vector<std::pair<int, int>> heard;
    // Both the old and the new value are passed. Listening by itself reports nothing, so the first
    // entry is the change from 0 to 1.
    Subscription subscription =
        container.listen(counter, [&](const int& previous, const int& next) { heard.emplace_back(previous, next); });

    container.notifier(counter).set(1);
    container.notifier(counter).set(1);  // equal: nothing to tell
    container.notifier(counter).set(3);
    subscription.close();
    // Written after closing: the value changes in the container, but the closed listener does not
    // hear of it.
    container.notifier(counter).set(4);

    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{0, 1}, {1, 3}}));
    EXPECT_EQ(container.read(counter), 4);
}

TEST_F(StateHolders, DerivedHolderRecomputesOnceFromWhatItWatches) {
    Container container;
    EXPECT_EQ(container.read(doubled), 0);
    // The second read takes the kept value, so the build count stays at one.
    EXPECT_EQ(container.read(doubled), 0);
    EXPECT_EQ(doubledBuilds, 1);

    container.notifier(counter).set(5);
    EXPECT_EQ(doubledBuilds, 1) << "nobody listens, so it waits to be read";
    // The write only left the holder out of date; this read is what rebuilds it, from 5 to 10.
    EXPECT_EQ(container.read(doubled), 10);
    EXPECT_EQ(doubledBuilds, 2);

    std::vector<int> heard;
    Subscription subscription = container.listen(doubled, [&](const int& next) { heard.push_back(next); });
    // Now there is a listener, so the holder is brought up to date during the write itself: 6 * 2
    // = 12.
    container.notifier(counter).set(6);
    EXPECT_EQ(heard, std::vector<int>{12}) << "a listened holder recomputes before the write returns";
}

TEST_F(StateHolders, WatchedHoldersFollowTheValue) {
    Container container;
    Subscription subscription = container.listen(chosen, [](const int&) {});
    EXPECT_EQ(container.read(chosen), 10);
    ASSERT_EQ(chosenBuilds, 1);

    // The value is changed all the same, and is picked up as 21 when the flag turns.
    container.notifier(right).set(21);
    EXPECT_EQ(chosenBuilds, 1) << "right is not watched while useLeft holds";

    container.notifier(useLeft).set(false);
    EXPECT_EQ(container.read(chosen), 21);
    // Dependencies are collected afresh by each build, so the watch on left ended with the build
    // that took the other branch.
    container.notifier(left).set(11);
    EXPECT_EQ(chosenBuilds, 2) << "left is no longer watched";
    container.notifier(right).set(22);
    EXPECT_EQ(container.read(chosen), 22);
    EXPECT_EQ(chosenBuilds, 3);
}

TEST_F(StateHolders, DiamondRecomputesOnceAndListenersSeeConsistentValues) {
    Container container;
    std::vector<int> heard;
    Subscription subscription = container.listen(sum, [&](const int& next) { heard.push_back(next); });
    // Listening builds the holder straight away, before anything has changed.
    ASSERT_EQ(sumBuilds, 1);

    container.notifier(counter).set(2);
    EXPECT_EQ(sumBuilds, 2);
    // One report of 23. A sum computed between the two branches would have mixed old and new, such
    // as 3 + 0 or 1 + 20.
    EXPECT_EQ(heard, std::vector<int>{3 + 20});
}

TEST_F(StateHolders, EqualIntermediateValueStopsTheChange) {
    Container container;
    Subscription subscription = container.listen(parityText, [](const std::string&) {});
    container.notifier(counter).set(2);
    container.notifier(counter).set(4);
    // Counter went 0, 2, 4, so isEven was recomputed but stayed true, and the change ended there.
    EXPECT_EQ(parityTextBuilds, 1);
    container.notifier(counter).set(5);
    EXPECT_EQ(parityTextBuilds, 2);
    EXPECT_EQ(container.read(parityText), "odd");
}

TEST_F(StateHolders, SideEffectRunsOnlyWhileWatched) {
    Container container;
    // Nothing holds an autoDispose holder after a plain read, so it is built, read and disposed
    // within this call.
    EXPECT_EQ(container.read(ticking), 1);
    EXPECT_EQ(effectStarts, 1);
    EXPECT_EQ(effectStops, 1) << "a plain read builds it for that read only";

    {
        // The subscription's scope is what keeps the effect running; leaving the block closes it
        // and raises the stop count to 2.
        Subscription subscription = container.listen(ticking, [](const int&) {});
        EXPECT_EQ(effectStarts, 2);
        EXPECT_EQ(effectStops, 1);
    }
    EXPECT_EQ(effectStops, 2);
    // Disposed means gone from the container, not merely stopped.
    EXPECT_FALSE(container.exists(ticking));

    // Watched through a derived holder: it stops when the derived holder stops watching it.
    Subscription subscription = container.listen(maybeTicking, [](const int&) {});
    EXPECT_EQ(effectStarts, 3);
    // The rebuild of maybeTicking no longer watches ticking, which then has no one left to keep it
    // and is disposed.
    container.notifier(wantsTicking).set(false);
    EXPECT_EQ(effectStops, 3);
    // Watching it again builds a new one, hence a fourth start.
    container.notifier(wantsTicking).set(true);
    EXPECT_EQ(effectStarts, 4);
    // Closing the outer subscription disposes maybeTicking, and that releases ticking in turn.
    subscription.close();
    EXPECT_EQ(effectStops, 4);
}

TEST_F(StateHolders, DisposalHooksRunBeforeRebuildAndWithTheContainer) {
    // Declared outside the container's block, because the last hook still writes to it while the
    // container is being destroyed.
    std::vector<std::string> events;
    const Provider<int> tracked{"tracked", [&](Ref& ref) {
                                    const int value = ref.watch(counter);
                                    events.push_back("build " + std::to_string(value));
                                    // The value is captured by copy, so the hook names the build
                                    // it belongs to even after the counter has moved on.
                                    ref.onDispose([&events, value] { events.push_back("dispose " + std::to_string(value)); });
                                    return value;
                                }};
    {
        Container container;
        container.read(tracked);
        container.notifier(counter).set(1);
        container.read(tracked);
        // Forces a rebuild although the counter is still 1, which is why "build 1" appears twice.
        // The last "dispose 1" comes from the end of the container.
        container.invalidate(tracked);
        container.read(tracked);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"build 0", "dispose 0", "build 1", "dispose 1", "build 1", "dispose 1"}));
}

TEST_F(StateHolders, ListenersThatWriteOtherHoldersSeeTheirChangesDelivered) {
    Container container;
    std::vector<int> rightHeard;
    // Writes to another holder from inside a notification: the 2 becomes 200, and right's own
    // listener must hear it before the outer write returns.
    Subscription mirror = container.listen(counter, [&](const int& next) { container.notifier(right).set(next * 100); });
    Subscription watch = container.listen(right, [&](const int& next) { rightHeard.push_back(next); });
    container.notifier(counter).set(2);
    EXPECT_EQ(rightHeard, std::vector<int>{200});
    EXPECT_EQ(container.read(right), 200);
}

TEST_F(StateHolders, FailedBuildIsReportedToReadersUntilWhatItWatchedChanges) {
    const Provider<int> strict{"strict", [](Ref& ref) {
                                   const int value = ref.watch(counter);
                                   if (value < 0) throw std::domain_error("negative");
                                   return value;
                               }};
    Container container;
    container.notifier(counter).set(-1);
    EXPECT_THROW(container.read(strict), std::domain_error);
    // Reading again throws again: a failed build leaves the holder in error and does not fall back
    // to an older or default value.
    EXPECT_THROW(container.read(strict), std::domain_error);
    // The failed build had already watched the counter, so this change is enough to make the next
    // read build anew.
    container.notifier(counter).set(3);
    EXPECT_EQ(container.read(strict), 3);
}

namespace failing {
// Fails for negative counters; `status` describes it without failing itself.
const Provider<int> strict{"strict", [](Ref& ref) {
                               const int value = ref.watch(counter);
                               if (value < 0) throw std::domain_error("negative " + std::to_string(value));
                               return value;
                           }};
// The watch on strict has to count even when it throws, otherwise this text would stay at "failed"
// after strict recovers.
const Provider<std::string> status{"status", [](Ref& ref) {
                                       try {
                                           return "ok " + std::to_string(ref.watch(strict));
                                       } catch (const std::domain_error& error) {
                                           return std::string("failed: ") + error.what();
                                       }
                                   }};
// Catches nothing, so a failure of strict becomes a failure of this holder too.
const Provider<int> strictPlusOne{"strictPlusOne", [](Ref& ref) { return ref.watch(strict) + 1; }};

// An exception_ptr can only be looked into by rethrowing it.
std::string what(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// A writer whose first state comes from a build that may fail.
class Checked : public Notifier<int> {
public:
    void set(int value) { setState(value); }

protected:
    // Makes the first state depend on strict, so a negative counter leaves this notifier without a
    // state until set() gives it one.
    int build(Ref& ref) override { return ref.watch(strict); }
};
const NotifierProvider<Checked> checked{"checked"};
}  // namespace failing

TEST_F(StateHolders, FailureAndRecoveryAreChangesForWatchersAndListeners) {
    using namespace failing;
    Container container;
    container.notifier(counter).set(1);
    std::vector<std::string> statuses;
    Subscription watching = container.listen(status, [&](const std::string& next) { statuses.push_back(next); });
    std::vector<std::string> heard;
    Subscription listening = container.listen(
        strict,
        [&](const int& previous, const int& next) {
            heard.push_back(std::to_string(previous) + "->" + std::to_string(next));
        },
        [&](std::exception_ptr error) { heard.push_back("error " + what(error)); });

    container.notifier(counter).set(-1);
    // Still a failure, but a new one: watchers and listeners are told again, with the new text.
    container.notifier(counter).set(-2);
    // Back to the value it had before failing: still a change.
    container.notifier(counter).set(1);

    EXPECT_EQ(statuses, (std::vector<std::string>{"failed: negative -1", "failed: negative -2", "ok 1"}));
    // The previous value passed on recovery is the last good one, so a return to 1 reads "1->1".
    // Equal values would normally be silent, but here the error lay between them.
    EXPECT_EQ(heard, (std::vector<std::string>{"error negative -1", "error negative -2", "1->1"}));
    EXPECT_EQ(container.read(strictPlusOne), 2);
}

TEST_F(StateHolders, HolderWhoseFirstBuildFailedRecoversForItsWatchersAndWriter) {
    using namespace failing;
    Container container;
    container.notifier(counter).set(-1);
    std::vector<int> heard;
    std::vector<std::string> errors;
    Subscription subscription = container.listen(
        strictPlusOne, [&](const int& next) { heard.push_back(next); },
        [&](std::exception_ptr error) { errors.push_back(what(error)); }, true);
    EXPECT_EQ(errors, std::vector<std::string>{"negative -1"}) << "the current failure, at once";
    EXPECT_THROW(container.read(checked), std::domain_error);

    container.notifier(counter).set(4);
    // 4 + 1 = 5. The holder had no earlier value at all, and listeners that take just the new
    // value still get the first good one.
    EXPECT_EQ(heard, std::vector<int>{5});
    EXPECT_EQ(container.read(strictPlusOne), 5);

    // The writer of a holder whose build failed publishes over the failure.
    container.notifier(counter).set(-3);
    EXPECT_THROW(container.read(checked), std::domain_error);
    // The counter is still -3, so strict goes on failing; the 7 comes from the writer alone and
    // replaces the error.
    container.notifier(checked).set(7);
    EXPECT_EQ(container.read(checked), 7);
}

namespace cycle {
// Declared ahead because pong names ping before it is defined. The lambdas use the providers only
// when a container builds them, and by then both exist.
extern const Provider<int> ping;
const Provider<int> pong{"pong", [](Ref& ref) { return ref.watch(ping) + 1; }};
const Provider<int> ping{"ping", [](Ref& ref) { return ref.watch(pong) + 1; }};
}  // namespace cycle

TEST_F(StateHolders, CircularWatchIsAnError) {
    Container container;
    // Building pong needs ping, which needs pong again; the container must notice this and throw
    // instead of recursing without end.
    EXPECT_THROW(container.read(cycle::pong), std::logic_error);
}

TEST_F(StateHolders, ContainersKeepSeparateStateAndTakeOverrides) {
    Container first;
    // The override replaces how counter is made in this container alone, and the doubled holder
    // derives from it there: 7 * 2 = 14, against 1 * 2 = 2 in the first.
    Container second({counter.overrideWith([] { return std::make_unique<ValueNotifier<int>>(7); })});
    first.notifier(counter).set(1);
    EXPECT_EQ(first.read(doubled), 2);
    EXPECT_EQ(second.read(doubled), 14);

    // Replaces the derived value outright, so 99 stands although the counter is 0.
    Container fixed({doubled.overrideWithValue(99)});
    EXPECT_EQ(fixed.read(doubled), 99);
}

TEST_F(StateHolders, ObserverSeesAddsUpdatesAndDisposals) {
    struct Recorder : ContainerObserver {
        std::vector<std::string> events;
        void didAddProvider(const ProviderBase& provider) override { events.push_back("add " + provider.name()); }
        void didUpdateProvider(const ProviderBase& provider, const void* previous, const void* next) override {
            // The values arrive as untyped pointers. valueOf gives back a typed one when the
            // provider is counter, so updates of other providers are passed over.
            if (auto* before = valueOf(counter, provider, previous))
                events.push_back("counter " + std::to_string(*before) + "->" +
                                 std::to_string(*valueOf(counter, provider, next)));
        }
        void didDisposeProvider(const ProviderBase& provider) override { events.push_back("dispose " + provider.name()); }
    };
    auto recorder = std::make_shared<Recorder>();
    {
        Container container({}, {recorder});
        // Asking for the notifier creates the holder with its first value, so the add is reported
        // before the change from 0 to 4.
        container.notifier(counter).set(4);
    }
    // Compared after the block, because the disposal is reported while the container is destroyed;
    // the shared pointer keeps the recorder alive beyond that.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"add counter", "counter 0->4", "dispose counter"}));
}
