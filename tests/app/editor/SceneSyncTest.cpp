// Scene synchronisation against a test playing the host on the display channel.
#include "DisplayChannelFixture.h"

#include "show/SceneSync.h"
#include "show/SelectionNotifier.h"

using namespace brivon;
using namespace brivon::testing;

namespace {

// Counts sends per output. Two outputs with one layer each let a test change one output's state
// and see that the other is left alone.
class SceneSync : public DisplayChannelFixture {
protected:
    SceneSync() {
        // Loaded before any test listens to the sync, so the first send already carries both
        // outputs.
        container.notifier(sceneProvider)
            .load(Scene::defaultScene()->copyWith(
                {.outputs = std::vector<OutputDefPtr>{Scene::defaultScene()->outputs[0],
                                                      OutputDef::make({.id = "out-2", .name = "B", .resolution = QSizeF(800, 600)})},
                 .mappings = std::vector<QuadMappingPtr>{colourLayer("cor-1", "out-1"), colourLayer("cor-2", "out-2")}}));
    }

    SceneNotifier& controller() { return container.notifier(sceneProvider); }

    // The outputs that got a state since the last look, in the order sent.
    std::vector<QString> newlySent() {
        // Sends still queued would otherwise be missed here and show up in the next look.
        drainEvents();
        std::vector<QString> ids;
        const auto calls = display.callsOf("setScene");
        // The recorded calls keep growing, so reading starts where the last look ended. Refused
        // calls are in the list too: it shows what was attempted, not what was taken.
        for (std::size_t i = seen_; i < calls.size(); ++i) ids.push_back(*calls[i].arguments.value("outputId").asString());
        seen_ = calls.size();
        return ids;
    }

private:
    // Index into the recorded setScene calls; calls before it have already been reported.
    std::size_t seen_ = 0;
};

}  // namespace

TEST_F(SceneSync, EachOutputGetsItsStateOnlyWhenItsTextChanges) {
    // The callback does nothing; holding the subscription is what keeps the sync running.
    const state::Subscription sync = container.listen(sceneSyncProvider, [](bool) {});
    EXPECT_EQ(newlySent(), (std::vector<QString>{"out-1", "out-2"}));
    // Each output receives its own output alone, with its own layers.
    const Json second = lastStateOf("out-2");
    // ASSERT stops the test here, since the next line indexes the first output.
    ASSERT_EQ(second["scene"]["outputs"].size(), 1u);
    EXPECT_EQ(second["scene"]["outputs"][0]["id"], "out-2");
    ASSERT_EQ(second["scene"]["mappings"].size(), 1u);
    EXPECT_EQ(second["scene"]["mappings"][0]["id"], "cor-2");

    controller().setPaint("cor-2", ColorPaint::make(0xFFFF0000));
    EXPECT_EQ(newlySent(), std::vector<QString>{"out-2"}) << "only the output whose layer changed";

    container.notifier(selectionProvider).select("cor-1");
    EXPECT_EQ(newlySent(), std::vector<QString>{}) << "a selection changes no output state";

    // Whether it plays is part of both outputs' states, so both texts change although no layer
    // did.
    container.notifier(playbackProvider).togglePlay();
    EXPECT_EQ(newlySent(), (std::vector<QString>{"out-1", "out-2"})) << "the transport reaches every output";
}

TEST_F(SceneSync, AStateTheHostDidNotTakeIsSentAgainWithTheNextChange) {
    bool refuse = true;
    // The lambda captures refuse by reference, so clearing the flag later makes the same handler
    // accept.
    display.answer = [&](const ui::MethodCall& call) {
        if (refuse && call.method == "setScene" && call.arguments.value("outputId").asString() == "out-1")
            return ui::MethodReply::failure("busy", "janela recriada");
        return ui::MethodReply::success();
    };
    const state::Subscription sync = container.listen(sceneSyncProvider, [](bool) {});
    EXPECT_EQ(newlySent(), (std::vector<QString>{"out-1", "out-2"}));

    refuse = false;
    controller().setPaint("cor-2", ColorPaint::make(0xFFFF0000));
    // The paint edit touches just out-2. Out-1 is sent along because a refused text is not
    // remembered as delivered.
    EXPECT_EQ(newlySent(), (std::vector<QString>{"out-1", "out-2"})) << "out-1 still lacks its state";
    controller().setPaint("cor-2", ColorPaint::make(0xFF0000FF));
    // Out-1 took its state in the round before, so it drops out again.
    EXPECT_EQ(newlySent(), std::vector<QString>{"out-2"});
}

TEST_F(SceneSync, NothingIsSentWhileNobodyListens) {
    drainEvents();
    // Goes unsent, but the change is not lost: the first listener below brings both outputs up to
    // date.
    controller().setPaint("cor-1", ColorPaint::make(0xFFFF0000));
    EXPECT_EQ(newlySent(), std::vector<QString>{});
    {
        const state::Subscription sync = container.listen(sceneSyncProvider, [](bool) {});
        EXPECT_EQ(newlySent(), (std::vector<QString>{"out-1", "out-2"}));
    }
    // What was sent stays remembered: listening again with nothing changed sends nothing.
    const state::Subscription again = container.listen(sceneSyncProvider, [](bool) {});
    EXPECT_EQ(newlySent(), std::vector<QString>{});
}
