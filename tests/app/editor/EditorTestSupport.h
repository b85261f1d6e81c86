/*
 * Gives the editor tests a container whose clock and analytics are fakes, together with builders
 * for simple layers. The fixture shares both fakes with the container, so a test can move time by
 * hand and then look at the scene, the level or the recorded events. Ticks run inside advance, on
 * the calling thread, so nothing changes between two statements of a test. A typical test loads a
 * scene, edits it through the scene notifier, and then compares a snapshot or walks the history.
 */
#pragma once

#include "PointMatchers.h"

#include "analytics/Analytics.h"
#include "show/EditorClock.h"
#include "show/HistoryNotifier.h"
#include "show/PlaybackNotifier.h"
#include "show/RecordingNotifier.h"
#include "show/SceneNotifier.h"
#include "show/SelectedOutputNotifier.h"
#include "show/SelectionNotifier.h"
#include "l10n/L10n.h"
#include "model/Scene.h"
#include "state/Container.h"

#include <gtest/gtest.h>

#include <QPointF>
#include <QString>
#include <QVariantMap>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace brivon::testing {

// An editor clock the test moves by hand; tickers fire in time order as it advances, and a ticker
// that is overdue after a jump fires once, late, like a timer of a busy event loop.
class FakeClock : public EditorClock {
public:
    Duration now() const override { return now_; }
    // The monotonic time is in microseconds, so dividing by 1000 gives milliseconds. The clock
    // starts at 1,000,000,000 µs, which puts the first wall reading 1,000,000 ms after
    // wallAtZero_.
    qint64 wallMillis() const override { return wallAtZero_ + now_.count() / 1000; }
    // The first tick comes one interval from now. The caller must keep the returned ticker, since
    // destroying it removes the entry. The interval must be above zero: otherwise the entry stays
    // due and advance keeps firing it until the tick cancels it.
    std::unique_ptr<Ticker> every(std::chrono::milliseconds interval, std::function<void()> tick) override {
        const int id = nextId_++;
        tickers_->emplace(id, Entry{interval, now_ + interval, std::move(tick)});
        return std::make_unique<FakeTicker>(tickers_, id);
    }

    void advance(Duration by) {
        const Duration target = now_ + by;
        while (true) {
            auto due = tickers_->end();
            // Looks for the earliest entry due by the target. The comparison is strict and the map
            // is ordered by id, so of two tickers due at the same time the one created first fires
            // first. The search starts afresh after each tick, because a tick may add or remove
            // tickers.
            for (auto it = tickers_->begin(); it != tickers_->end(); ++it)
                if (std::max(it->second.next, now_) <= target && (due == tickers_->end() || it->second.next < due->second.next))
                    due = it;
            if (due == tickers_->end()) break;
            // Time stops at the tick being delivered, so a callback that reads now() sees its own
            // due time and not the target.
            now_ = std::max(due->second.next, now_);
            // Counts from the actual firing, so missed ticks are not made up. A 16 ms ticker due
            // at 512 ms but reached at 800 ms fires once and is next due at 816 ms. This must
            // precede the call, which may erase the entry.
            due->second.next = now_ + due->second.interval;
            const std::function<void()> tick = due->second.tick;  // the tick may cancel its own ticker
            tick();
        }
        now_ = target;
    }
    // Time passes with no tick delivered.
    void jump(Duration by) { now_ += by; }
    // Shifts the wall time alone; the monotonic time and the tickers stay as they are.
    void setWallAtZero(qint64 ms) { wallAtZero_ = ms; }
    std::size_t runningTickers() const { return tickers_->size(); }

private:
    struct Entry {
        Duration interval;
        Duration next;
        std::function<void()> tick;
    };
    using Table = std::map<int, Entry>;
    // Holds the table weakly, so a ticker that outlives its clock is destroyed without touching
    // freed memory.
    class FakeTicker : public Ticker {
    public:
        FakeTicker(std::weak_ptr<Table> table, int id) : table_(std::move(table)), id_(id) {}
        ~FakeTicker() override {
            if (auto table = table_.lock()) table->erase(id_);
        }

    private:
        std::weak_ptr<Table> table_;
        int id_;
    };

    Duration now_{1'000'000'000};
    qint64 wallAtZero_ = 1'700'000'000'000;
    std::shared_ptr<Table> tickers_ = std::make_shared<Table>();
    int nextId_ = 1;
};

// Keeps every usage event.
class RecordingAnalytics : public Analytics {
public:
    struct Event {
        QString name;
        QVariantMap properties;
    };
    void track(const QString& name, const QVariantMap& properties = {}) override { events.push_back({name, properties}); }
    std::vector<QString> names() const {
        std::vector<QString> result;
        for (const Event& e : events) result.push_back(e.name);
        return result;
    }
    // In order of arrival. Loading another scene does not empty it, so tests count from the start
    // or look at the last entry.
    std::vector<Event> events;
};

// A container with the fake clock and the recording analytics.
class EditorFixture : public ::testing::Test {
protected:
    // `extra` overrides more holders, such as the media root.
    explicit EditorFixture(std::vector<state::Override> extra = {})
        : container(withEditorOverrides(std::move(extra))) {}

    void useLanguage(const char* code) { container.notifier(l10nProvider).setCurrent(lookupAppLocalizations(code)); }

    SceneNotifier& controller() { return container.notifier(sceneProvider); }
    ScenePtr scene() { return container.read(sceneProvider); }
    QuadMappingPtr layer(const QString& id) { return scene()->mappingById(id); }
    std::optional<QString> selection() { return container.read(selectionProvider); }
    History history() { return container.read(historyProvider); }
    PlaybackNotifier& playback() { return container.notifier(playbackProvider); }
    void setRecording(bool on) {
        // The holder is switched by toggling, so a call with the current value must do nothing.
        if (container.read(recordingProvider) != on) container.notifier(recordingProvider).toggle();
    }

    // Loads a scene of the given layers on out-1 (1920 × 1080) with an empty history.
    void loadLayers(std::vector<QuadMappingPtr> layers) {
        controller().load(Scene::defaultScene()->copyWith({.mappings = std::move(layers)}));
    }

    // Everything a refused operation must leave alone.
    struct Snapshot {
        ScenePtr scene;
        std::optional<QString> selection;
        History history;
        std::size_t events;
    };
    Snapshot snapshot() { return {scene(), selection(), history(), analytics->events.size()}; }
    // Scenes are compared by pointer, so an operation that swaps in an equal copy fails too.
    void expectUntouched(const Snapshot& before, const std::string& what) {
        EXPECT_EQ(scene(), before.scene) << what;
        EXPECT_EQ(selection(), before.selection) << what;
        EXPECT_EQ(history(), before.history) << what;
        EXPECT_EQ(analytics->events.size(), before.events) << what;
    }

    // Walks the history back to the first scene and forward again, checking every step's scene
    // (the very records) and the availability flags on the way.
    void expectHistory(const std::vector<ScenePtr>& steps) {
        // An empty list would make the unsigned index below wrap around.
        ASSERT_FALSE(steps.empty());
        ASSERT_EQ(scene(), steps.back()) << "the current scene is not the last step";
        // Takes the scenes oldest first, and the first must be where the history begins. With two
        // steps it demands exactly one undo and one redo, and it ends on the last scene, so a test
        // can go on from there.
        for (std::size_t i = steps.size() - 1; i > 0; --i) {
            EXPECT_TRUE(history().canUndo) << "before undo to step " << i - 1;
            controller().undo();
            EXPECT_EQ(scene(), steps[i - 1]) << "after undo to step " << i - 1;
            EXPECT_TRUE(history().canRedo);
        }
        EXPECT_FALSE(history().canUndo) << "more steps than expected";
        for (std::size_t i = 1; i < steps.size(); ++i) {
            controller().redo();
            EXPECT_EQ(scene(), steps[i]) << "after redo to step " << i;
            EXPECT_TRUE(history().canUndo);
        }
        EXPECT_FALSE(history().canRedo);
    }

    // The clock and the analytics must be declared before the container, whose initialiser puts
    // both into its overrides. They are also destroyed after it.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    state::Container container;

private:
    std::vector<state::Override> withEditorOverrides(std::vector<state::Override> extra) {
        extra.push_back(editorClockProvider.overrideWithValue(clock));
        extra.push_back(analyticsProvider.overrideWithValue(analytics));
        return extra;
    }
};

inline QuadMappingPtr colourLayer(const QString& id, const QString& output = QStringLiteral("out-1"),
                                  ShapePtr shape = Shape::quad(QuadMapping::defaultCorners())) {
    return QuadMapping::make({.id = id, .shape = std::move(shape), .paint = ColorPaint::make(0xFF00FF00), .outputId = output});
}

inline QuadMappingPtr blankLayer(const QString& id) {
    return QuadMapping::make({.id = id, .paint = NonePaint::instance(), .outputId = QStringLiteral("out-1")},
                             QuadMapping::defaultCorners(1.0));
}

inline ShapePtr triangle() {
    return Shape::triangle({QPointF(0.5, 0.2), QPointF(0.8, 0.8), QPointF(0.2, 0.8)});
}

}  // namespace brivon::testing
