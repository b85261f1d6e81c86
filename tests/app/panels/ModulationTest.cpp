/*
 * Checks how a layer's properties are made to follow sound, from the default ranges and their
 * labels to the panel that edits them and its live meter. Most panel tests click or drag the
 * widgets and then read the layer in the scene, so they cover the whole way from the input to the
 * stored modulation. Some go the other way, changing the scene and checking what the tile shows.
 * The last test runs a real audio engine on a generated file, because the meter needs an analysed
 * track.
 */
#include "PanelsTestSupport.h"

#include "AudioTestSupport.h"
#include "widgets/AudioInputButton.h"
#include "widgets/RangeSlider.h"
#include "widgets/ToggleSwitch.h"
#include "editor/panels/ModulationPropUi.h"
#include "editor/panels/ModulationSection.h"
#include "editor/panels/ModulationTile.h"
#include "editor/panels/MsSlider.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

// One clip of 4 seconds from time 0, with an id derived from the track's: "audio-2" holds
// "audio-2-clip". The id is what a modulation stores to name its track.
AudioTrackPtr fileTrack(const QString& id, const QString& path) {
    return AudioTrack::make(
        {.id = id, .name = "Song", .clips = {AudioClip::make({.id = id + "-clip", .start = 0s, .length = 4s, .path = path})}});
}

class Modulations : public PanelFixture {
protected:
    // The layer is loaded before the section is pointed at it, and the host is shown last, since
    // isVisible() is false for a widget whose window is hidden.
    void SetUp() override {
        loadLayers({colourLayer("cor-1")});
        section = new ModulationSection(container, &host);
        section->setLayerId("cor-1");
        showHost();
    }
    // Looks the layer up anew at each call. The tests call it again after an edit instead of
    // keeping the reference, as an edit may replace the layer.
    const std::vector<Modulation>& modulations() { return layer("cor-1")->modulations; }
    ModulationTile* tile(std::size_t i = 0) { return section->tiles().at(i); }

    ModulationSection* section = nullptr;
};

}  // namespace

TEST(ModulationPropUi, DefaultRangesAndTheirLabels) {
    struct Case {
        AnimProp prop;
        ModulationMode mode;
        double min;
        double max;
        QString label;
    };
    // A set range holds absolute values, while an add range holds offsets, labelled with a sign.
    // For strokeWidth the span is 59: a third of it above 1 is 20.67, shown as 21px, and a fifth
    // is 11.8, shown as +12px.
    const Case cases[] = {
        {AnimProp::contentScale(), ModulationMode::add, 0, 0.2, "+0% … +20%"},
        {AnimProp::contentScale(), ModulationMode::set, 1.0, 1.3, "100% … 130%"},
        {AnimProp::opacity(), ModulationMode::set, 0.2, 1.0, "20% … 100%"},
        {AnimProp::opacity(), ModulationMode::add, -0.5, 0, "-50% … +0%"},
        {AnimProp::contentRotation(), ModulationMode::set, -15, 15, "-15° … 15°"},
        {AnimProp::contentRotation(), ModulationMode::add, 0, 15, "+0° … +15°"},
        {AnimProp::contentX(), ModulationMode::set, 0, 0.2, "0% … 20%"},
        {AnimProp::contentY(), ModulationMode::add, 0, 0.1, "+0% … +10%"},
        // A third of the range up from its start; written rounded to whole numbers.
        {AnimProp::strokeWidth(), ModulationMode::set, 1, 1 + 59.0 / 3, "1px … 21px"},
        {AnimProp::strokeWidth(), ModulationMode::add, 0, 59.0 / 5, "+0px … +12px"},
        {AnimProp::shadowX(), ModulationMode::set, -100, -100 + 200.0 / 3, "-100px … -33px"},
        {AnimProp::shadowBlur(), ModulationMode::add, 0, 20, "+0px … +20px"},
        {AnimProp::glowRadius(), ModulationMode::set, 2, 2 + 118.0 / 3, "2px … 41px"},
        {AnimProp::bevelDepth(), ModulationMode::add, 0, 39.0 / 5, "+0px … +8px"},
        {AnimProp::vertexX(0), ModulationMode::set, 0, 100.0 / 3, "0 … 33"},
        {AnimProp::vertexY(3), ModulationMode::add, 0, 20, "+0 … +20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prop.name().toStdString() + (c.mode == ModulationMode::set ? " set" : " add"));
        const auto [min, max] = ModulationPropUi::defaultRange(c.prop, c.mode);
        // The thirds and fifths are not exact in binary, hence a tolerance instead of equality.
        EXPECT_NEAR(min, c.min, 1e-9);
        EXPECT_NEAR(max, c.max, 1e-9);
        // Takes the computed range, not the expected one, so the label is checked on the values
        // the panel would really start with.
        const Modulation modulation = defaultModulation("m", std::nullopt).copyWith({.prop = c.prop, .mode = c.mode, .min = min, .max = max});
        EXPECT_EQ(ModulationPropUi::of(c.prop, c.mode).rangeLabel(modulation), c.label);
    }
}

TEST_F(Modulations, FollowTheAudioAddsABassModulationOfTheFirstTrackWithClips) {
    EXPECT_TRUE(section->emptyHint()->isVisible());
    // The first track has no clips and must be passed over, which is why the modulation ends up on
    // "audio-2".
    controller().setAudioTracks({AudioTrack::make({.id = "audio-1", .name = "Empty"}), fileTrack("audio-2", "library/song.wav")});
    click(section->followButton());
    ASSERT_EQ(modulations().size(), 1u);
    const Modulation& made = modulations().front();
    EXPECT_EQ(made.id, "cor-1.mod1");
    EXPECT_EQ(made.prop, AnimProp::contentScale());
    EXPECT_EQ(made.mode, ModulationMode::add);
    EXPECT_EQ(made.track, "audio-2");
    EXPECT_EQ(made.source, AudioSource::bass);
    EXPECT_EQ(tile()->rangeText(), "+0% … +20%");
    EXPECT_EQ(tile()->followBox()->currentText(), "Song");
    EXPECT_FALSE(section->emptyHint()->isVisible());

    // The other mode starts from its own defaults; one undo step each.
    click(tile()->modeButton(ModulationMode::set));
    EXPECT_EQ(modulations().front().mode, ModulationMode::set);
    // Keeping the add range would be wrong here: 0 to 0.2 as absolute values would shrink the
    // content to at most 20% of its size.
    EXPECT_DOUBLE_EQ(modulations().front().min, 1.0);
    EXPECT_DOUBLE_EQ(modulations().front().max, 1.3);
    EXPECT_EQ(tile()->rangeText(), "100% … 130%");

    // Release dragged to the far end; typing is not offered.
    click(tile()->smoothingButton());
    QSlider* release = tile()->releaseSlider()->slider();
    // Set through the slider, whose far end stands for 2000 ms.
    release->setValue(release->maximum());
    EXPECT_EQ(modulations().front().releaseMs, 2000);

    click(tile()->removeButton());
    EXPECT_TRUE(modulations().empty());
    EXPECT_TRUE(section->tiles().empty());
    EXPECT_TRUE(section->emptyHint()->isVisible());
}

TEST_F(Modulations, PropertiesFollowTheLayersEffectsAndARangeDragIsOneStep) {
    // The layer needs a stroke before strokeWidth appears among the properties.
    controller().setEffects("cor-1", LayerEffects{.stroke = StrokeEffect{}}, std::nullopt);
    click(section->followButton());
    QComboBox* props = tile()->propBox();
    const int stroke = props->findData("strokeWidth");
    // findData gives -1 for a missing entry, and that must not be passed on as an index.
    ASSERT_GE(stroke, 0);
    click(tile()->modeButton(ModulationMode::set));
    // Emitted by hand because Qt sends activated for a user's choice, not when the index is
    // changed from code.
    emit props->activated(stroke);
    EXPECT_EQ(modulations().front().prop, AnimProp::strokeWidth());
    EXPECT_EQ(tile()->rangeText(), "1px … 21px");

    // The stroke switched off: the property is no longer offered, but the modulation keeps it.
    controller().setEffects("cor-1", LayerEffects{}, std::nullopt);
    EXPECT_EQ(props->currentText(), "Stroke");
    // The property that is no longer offered is put at the end of the list, so the box can still
    // show what the modulation uses.
    EXPECT_EQ(props->findData("strokeWidth"), props->count() - 1);

    // A drag of the range's end, an edit every 50 ms.
    const ScenePtr before = scene();
    RangeSlider* range = tile()->rangeSlider();
    const int y = range->height() / 2;
    // The press has to land on the upper handle, which stands at the default maximum of 1 + 59/3,
    // about 20.67.
    QTest::mousePress(range, Qt::LeftButton, Qt::NoModifier, QPoint(range->xOf(1 + 59.0 / 3), y));
    // The loop counts pixels, not values, and moves the clock on before each move so the edits are
    // spread over time like a real drag.
    for (int x = range->xOf(25); x <= range->xOf(50); x += 10) {
        clock->advance(50ms);
        QTest::mouseMove(range, QPoint(x, y));
    }
    clock->advance(50ms);
    // Steps of 10 pixels may stop short of the target, so a last move goes exactly to 50.
    QTest::mouseMove(range, QPoint(range->xOf(50), y));
    QTest::mouseRelease(range, Qt::LeftButton, Qt::NoModifier, QPoint(range->xOf(50), y));
    // Whole pixels cannot hit each value, so the maximum may be off by 1; the lower end must not
    // have moved at all.
    EXPECT_NEAR(modulations().front().max, 50, 1);
    EXPECT_DOUBLE_EQ(modulations().front().min, 1);
    controller().undo();
    EXPECT_EQ(scene(), before) << "the whole drag is one step";
}

TEST_F(Modulations, LiveInputModulationsAskForTheInputAndStayStill) {
    click(section->followButton());
    EXPECT_EQ(modulations().front().track, std::nullopt) << "no track with clips: the live input";
    EXPECT_EQ(tile()->followBox()->currentText(), "Live input");
    EXPECT_TRUE(section->inputButton()->isVisible());
    EXPECT_TRUE(section->inputHint()->isVisible());
    EXPECT_EQ(section->inputHint()->text(), "Turn audio input on to see the effect.");
    EXPECT_DOUBLE_EQ(tile()->meterValue(), 0);

    // A track removed meanwhile: "Live input" is shown and the modulation keeps its track id.
    controller().setAudioTracks({fileTrack("audio-1", "library/song.wav")});
    // Index 1 is the file track. The signal is sent by hand, as for the property box.
    emit tile()->followBox()->activated(1);
    EXPECT_EQ(modulations().front().track, "audio-1");
    controller().setAudioTracks({});
    EXPECT_EQ(tile()->followBox()->currentText(), "Live input");
    // The box falls back to "Live input" for display, yet the stored id must survive so the link
    // is not lost by merely showing the panel.
    EXPECT_EQ(modulations().front().track, "audio-1");
    EXPECT_DOUBLE_EQ(tile()->meterValue(), 0);
}

namespace {

// The section in an engine whose host end decodes audio files, over a media folder holding a tone.
class ModulationOfAnalysedTrack : public ::testing::Test {
protected:
    // A folder inside the temporary one, so the tone and whatever the engine writes there go away
    // with the fixture.
    QString root() const { return dir.filePath("documents"); }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(ModulationOfAnalysedTrack, TheMeterFollowsTheToneAfterTheRealAnalysis) {
    const QString tone = QStringLiteral("library/tone.m4a");
    // Two seconds of silence, then two of a 440 Hz tone.
    makeMedia(root() + "/" + tone, {"-f", "lavfi", "-i", "aevalsrc=if(gte(t\\,2)\\,0.5*sin(2*PI*440*t)\\,0):s=48000:d=4",
                                    "-ac", "2", "-c:a", "aac"});
    AudioEngineHarness app(root());
    state::Container& container = app.container();
    container.notifier(l10nProvider).setCurrent(lookupAppLocalizations("en"));
    // With attack and release at 0 no smoothing carries over from one moment to the next, so the
    // meter can be checked right after a seek. The track id must equal the one loaded below.
    const Modulation follows = defaultModulation("cor-1.mod1", QStringLiteral("audio-1"))
                                   .copyWith({.source = AudioSource::level, .attackMs = 0, .releaseMs = 0});
    container.notifier(sceneProvider)
        .load(Scene::defaultScene()->copyWith(
            {.mappings = std::vector<QuadMappingPtr>{colourLayer("cor-1")->copyWith({.modulations = std::vector{follows}})},
             .audioTracks = std::vector<AudioTrackPtr>{fileTrack("audio-1", tone)}}));

    QWidget host;
    // Installed before the section is built, so its texts can be compared in English.
    LocalizationScope::install(host, lookupAppLocalizations("en"));
    auto* section = new ModulationSection(container, &host);
    section->setLayerId("cor-1");
    host.show();
    ASSERT_EQ(section->tiles().size(), 1u);
    ModulationTile* tile = section->tiles().front();
    // Checked before the event loop has run again, while the analysis cannot have been reported
    // yet.
    EXPECT_EQ(tile->warning(), "Analyzing audio…");
    EXPECT_FALSE(section->inputHint()->isVisible()) << "a file track needs no live input";

    ASSERT_TRUE(runUntil([&] { return tile->warning().isEmpty(); })) << tile->warning().toStdString();
    EXPECT_LT(tile->meterValue(), 0.05) << "silence at the start";
    // 3 s lies in the tone and 1 s in the silence. Nothing is waited for after a seek, so the
    // meter has to update within the call, and going back must bring it down again.
    container.notifier(playbackProvider).seek(3s);
    EXPECT_GT(tile->meterValue(), 0.2) << "the tone";
    container.notifier(playbackProvider).seek(1s);
    EXPECT_LT(tile->meterValue(), 0.05);
}
