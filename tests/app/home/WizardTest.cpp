/*
 * Drives the simple projection wizard from its first step to its last, with the host's surface
 * detection and the pickers replaced by answers that the test sets. A fixture holds the engine,
 * the faked channel and those answers; a test opens a project and a page, clicks through the
 * steps, then reads the wizard state, the reference photo and the layers of the scene. Detection
 * is asynchronous, so results are read only after events have been pumped until the page is no
 * longer busy. The geometry behind the surface step is checked on its own, without a page.
 */
#include "PickerTestSupport.h"
#include "ReferenceTestSupport.h"

#include "show/OutputModeNotifier.h"
#include "editor/library/LibraryEffect.h"
#include "stations/EditorPageFactory.h"
#include "platform/HostMessenger.h"
#include "platform/SurfaceDetector.h"
#include "project/CurrentProjectNotifier.h"
#include "project/ProjectStore.h"
#include "shell/Navigator.h"
#include "uiengine/MethodChannel.h"
#include "uiengine/UiEngine.h"
#include "wizard/SimpleWizardScreen.h"
#include "wizard/WizardEffectStep.h"
#include "wizard/WizardPhotoStep.h"
#include "wizard/WizardPickers.h"
#include "wizard/WizardProjectorStep.h"
#include "wizard/WizardStepBar.h"
#include "wizard/WizardSurface.h"

#include <QDir>
#include <QPushButton>
#include <QStackedWidget>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

// Made before the container that talks to it.
struct VisionHost {
    ui::UiEngine engine{QStringLiteral("wizard"), {}};
};

// The bright test pattern in the photo: the middle half of a 640 × 480 picture.
const QRect patternRect(160, 120, 320, 240);
// The same rectangle as fractions of the picture: 160 / 640 and 120 / 480 give 0.25, (160 + 320) /
// 640 and (120 + 240) / 480 give 0.75. Corners run from top left over top right and bottom right
// to bottom left.
const Quad patternQuad{QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.75, 0.75), QPointF(0.25, 0.75)};
// An object inside the pattern, a quarter of it.
const Quad objectQuad{QPointF(0.375, 0.375), QPointF(0.625, 0.375), QPointF(0.625, 0.625), QPointF(0.375, 0.625)};

// Puts a quad into the form of a detection reply, a list of [x, y] pairs in the quad's own corner
// order, so that a test can let the fake host "find" it.
ui::ChannelValue::List quadList(const Quad& quad) {
    ui::ChannelValue::List points;
    for (const QPointF& p : quad) points.push_back(ui::ChannelValue::List{p.x(), p.y()});
    return points;
}

// A new project open on a fresh media root, the host's vision channel played by the test (held
// or answered at once) and the pickers faked: the photo is a bright rectangle on black.
class Wizard : protected VisionHost, public MediaFixture {
protected:
    // Base classes are constructed in the order they are listed, so the engine in VisionHost
    // exists when its messenger is handed to MediaFixture. Destruction runs the other way round,
    // so the engine also outlives the container.
    Wizard() : MediaFixture({hostMessengerProvider.overrideWithValue(engine.appMessenger())}), vision_(SurfaceDetector::channelName, engine.hostMessenger()) {
        // `holdVision` and `visionAnswer` are read at each call, so a test can change them midway.
        // A held responder leaves its request open, and the page busy, until answerHeld replies.
        vision_.setMethodCallHandler([this](ui::MethodCall, ui::MethodResponder respond) {
            if (holdVision) return held.push_back(respond);
            respond.reply(visionAnswer);
        });
        // The members are initialised before this body runs, so `photoPath` is set. The file has
        // to exist on disk because the picker hands out only its path, relative to the media root.
        writePhoto(photoWithRect({640, 480}, patternRect));
        // The lambdas capture `this` and read the answer members when they are called, so an
        // answer assigned after construction is the one that the next click receives.
        WizardPickers pickers;
        pickers.photo = [this](state::Container&, QWidget*, bool camera) {
            photoAsks.push_back(camera);
            // A finished future stands for a dialog that was answered at once; an empty optional
            // inside it is a cancelled dialog.
            return QtFuture::makeReadyFuture(photoAnswer);
        };
        pickers.corners = [this](state::Container&, QWidget*, const QString& title, const QString&, const Quad& start,
                                 const QString&) {
            // Title and starting quad are recorded so that a test can tell which corner editor was
            // opened and from where. This picker returns its answer directly, not through a
            // future.
            cornerTitles << title;
            cornerStarts.push_back(start);
            return cornersAnswer;
        };
        pickers.colour = [this](QWidget*) { return colourAnswer; };
        pickers.image = [this](state::Container&, QWidget*) { return QtFuture::makeReadyFuture(mediaAnswer); };
        pickers.video = [this](state::Container&, QWidget*) { return QtFuture::makeReadyFuture(mediaAnswer); };
        container.notifier(wizardPickersProvider).set(pickers);
        host.resize(1280, 800);
    }

    // Overwrites the file behind `photoPath`, so the same picker answer can lead to another
    // detection result. A failed save marks the test as failed but ends only this helper; the
    // caller goes on.
    void writePhoto(const QImage& photo) {
        QDir().mkpath(root.path() + "/library");
        ASSERT_TRUE(photo.save(root.path() + "/" + photoPath));
    }

    // Opening needs the id from the finished creation, hence the two awaited steps. A project that
    // is only created is in the store but is not the current one.
    void openNewProject() {
        const ProjectPtr project = await(container.read(projectStoreProvider)->create("Wall"));
        await(container.notifier(currentProjectProvider).open(project->id));
    }

    // The project is opened before the page is built, and host and page get their size before they
    // are shown, so the first layout already has the width under test. The page is left to its
    // parent `host` unless a test deletes it.
    SimpleWizardScreen* openPage(QSize size = {1280, 800}) {
        openNewProject();
        auto* page = new SimpleWizardScreen(container, result, &host);
        host.resize(size);
        page->resize(size);
        showHost();
        page->show();
        drainEvents();
        return page;
    }

    // Takes the photo and lets the host answer the detection.
    void takePhoto(SimpleWizardScreen* page) {
        // `false` asks for a stored picture instead of the camera. The wait looks for the hint as
        // well, because the page is not busy before the detection has begun either.
        page->takePhoto(false);
        ASSERT_TRUE(runUntil([&] { return !page->wizardState().busy && page->wizardState().hint; }));
    }

    // Answers the held detection requests.
    void answerHeld(const ui::MethodReply& reply) {
        // A responder belongs to one request. With the list emptied after the replies, a later
        // `!held.empty()` means that a new request has come in.
        for (const ui::MethodResponder& respond : held) respond.reply(reply);
        held.clear();
    }

    // Looks the layer up by id at each call, so the caller sees the scene as it is now and not a
    // pointer from before a click. Null as long as the wizard state holds no layer id.
    QuadMappingPtr wizardLayer(SimpleWizardScreen* page) {
        const auto& id = page->wizardState().layerId;
        return id ? layer(*id) : nullptr;
    }

    // The order of the assertions matters: a null layer stops here before it is dereferenced, and
    // the count is checked before four points are indexed.
    static void expectCorners(const QuadMappingPtr& layer, const Quad& expected, const std::string& what) {
        ASSERT_TRUE(layer) << what;
        const std::vector<QPointF> points = layer->shape->points();
        ASSERT_EQ(points.size(), 4u) << what;
        expectQuadNear(Quad{points[0], points[1], points[2], points[3]}, expected, what);
    }

    const QString photoPath = QStringLiteral("library/pattern.png");
    std::optional<QString> photoAnswer = photoPath;
    // Corners, colour and media start empty, so a test sets the answer before it clicks a button
    // that should get one.
    std::optional<Quad> cornersAnswer;
    std::optional<QRgb> colourAnswer;
    PaintSourcePtr mediaAnswer;
    // One entry for each request: true for the camera, false for a stored picture.
    std::vector<bool> photoAsks;
    QStringList cornerTitles;
    std::vector<Quad> cornerStarts;
    bool holdVision = false;
    // Nothing found by the host: the bright-region estimate stands in.
    ui::MethodReply visionAnswer = ui::MethodReply::success(ui::ChannelValue::List{});
    std::vector<ui::MethodResponder> held;
    // Shared with the page, so a test can still read the outcome once the page has closed.
    SimpleWizardScreen::Result result = std::make_shared<std::optional<QString>>();

private:
    // Declared last and so destroyed first, before the members that its handler reaches through
    // `this`. It sits on the host's side of the engine, while the container's requests come from
    // the app's side.
    ui::MethodChannel vision_;
};

// Only the length differs between two of these effects, so picking a second one shows what the
// duration alone changes.
LibraryEffect builtInEffect(Duration duration) {
    LibraryEffect effect;
    effect.id = "waves";
    effect.name = "Waves";
    effect.file = "assets/effects/waves.mp4";
    effect.duration = duration;
    return effect;
}

}  // namespace

TEST(WizardRules, SurfacesAreMatchedAndCarriedIntoTheOutput) {
    using namespace wizardSurface;
    // Corner distances summing to exactly 0.08 are another area; anything less is the same one.
    const auto shifted = [](double dx) {
        // Only the x of the first corner moves, so the summed corner distance is dx itself: 0.079
        // + 0 + 0 + 0 stays below the limit, 0.08 reaches it.
        Quad quad = patternQuad;
        quad[0].rx() += dx;
        return quad;
    };
    EXPECT_TRUE(sameQuad(patternQuad, shifted(0.079)));
    EXPECT_FALSE(sameQuad(patternQuad, shifted(0.08)));
    // A candidate that matches the projected area is passed over, since it is the test pattern and
    // not a surface. A quad only 0.01 away still counts as the area, which leaves nothing to pick,
    // the same as an empty list.
    EXPECT_EQ(pickSurface({patternQuad, shifted(0.08)}, patternQuad), shifted(0.08));
    EXPECT_EQ(pickSurface({patternQuad, objectQuad}, patternQuad), objectQuad);
    EXPECT_EQ(pickSurface({shifted(0.01)}, patternQuad), std::nullopt);
    EXPECT_EQ(pickSurface({}, patternQuad), std::nullopt);

    const ReferencePhoto photo{"library/p.png", 0.5, patternQuad};
    // Without a photo there is no projected area to relate a surface to, and without a surface
    // there is nothing to place. Both cases give the whole output.
    EXPECT_EQ(surfaceOnOutput(std::nullopt, objectQuad), unitSquare());
    EXPECT_EQ(surfaceOnOutput(photo, std::nullopt), unitSquare());
    // The projected area is mapped back onto the unit square, here by (x - 0.25) / 0.5 on both
    // axes. The object's 0.375 becomes 0.25 and its 0.625 becomes 0.75; by the same rule the
    // picture's own edges 0 and 1 become -0.5 and 1.5.
    expectQuadNear(surfaceOnOutput(photo, objectQuad),
                   Quad{QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.75, 0.75), QPointF(0.25, 0.75)}, "inside");
    // A surface wider than the projection lies partly outside the output.
    expectQuadNear(surfaceOnOutput(photo, unitSquare()),
                   Quad{QPointF(-0.5, -0.5), QPointF(1.5, -0.5), QPointF(1.5, 1.5), QPointF(-0.5, 1.5)}, "outside");
    // A projected area with no inverse: the corners as they are.
    const ReferencePhoto flat{"library/p.png", 0.5, {QPointF(0, 0), QPointF(0.5, 0), QPointF(1, 0), QPointF(0.2, 0)}};
    // All four corners of `flat` have y = 0, so they span a line and not an area, and the mapping
    // back cannot be solved.
    EXPECT_EQ(surfaceOnOutput(flat, objectQuad), objectQuad);

    // Effect length first, clip length second. Below 10 s the clip is longer than the effect, so 8
    // s gives 10 s; from 10 s on it takes the effect's own length.
    const std::pair<Duration, Duration> lengths[] = {{8s, 10s}, {10s, 10s}, {12s, 12s}};
    for (const auto& [effect, clip] : lengths) EXPECT_EQ(effectClipLength(effect), clip) << effect.count();
}

// One run along the whole photo path: a held detection, a host failure with its fallback, corners
// set by hand, a found surface and its layer, then back again to reshape that layer.
TEST_F(Wizard, ThePhotoFindsTheProjectedAreaAndNextWaitsWhileItIsAnalysed) {
    SimpleWizardScreen* page = openPage();
    EXPECT_FALSE(page->backButton()->isVisible());
    EXPECT_EQ(page->nextButton()->text(), "Continue without projector");
    click(page->nextButton());
    ASSERT_EQ(page->wizardState().step, WizardStep::photo);
    EXPECT_EQ(page->nextButton()->text(), "Continue without photo");
    EXPECT_TRUE(page->photoStep()->showsPlaceholder());

    // Set before the click, so that the request stays open and the busy state can be examined.
    holdVision = true;
    click(page->photoStep()->button(0));
    // The recorded `true` shows that button 0 asks for the camera.
    EXPECT_EQ(photoAsks, std::vector<bool>{true});
    ASSERT_TRUE(runUntil([&] { return !held.empty(); }));
    EXPECT_TRUE(page->wizardState().busy);
    // While the detection runs, moving on and starting another photo are blocked, but going back
    // is not.
    EXPECT_FALSE(page->nextButton()->isEnabled());
    EXPECT_TRUE(page->backButton()->isEnabled());
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(page->photoStep()->button(i)->isEnabled()) << i;
    // Meanwhile the photo stands with the whole picture as its projected area.
    ASSERT_TRUE(page->photo());
    EXPECT_EQ(page->photo()->path, photoPath);
    EXPECT_EQ(page->photo()->quad, wizardSurface::unitSquare());
    // A click on the disabled button must leave the step alone; it must not be remembered and
    // carried out once the detection ends.
    click(page->nextButton());
    EXPECT_EQ(page->wizardState().step, WizardStep::photo);

    // The host fails; the bright region of the photo is the test pattern.
    answerHeld(ui::MethodReply::failure("vision", "sem visão"));
    ASSERT_TRUE(runUntil([&] { return !page->wizardState().busy; }));
    const Quad estimated{QPointF(80 / 320.0, 60 / 240.0), QPointF(239 / 320.0, 60 / 240.0),
                         QPointF(239 / 320.0, 179 / 240.0), QPointF(80 / 320.0, 179 / 240.0)};
    // The expected numbers belong to the picture at half size, 320 × 240. There the pattern fills
    // columns 80 to 239 and rows 60 to 179, and the last bright pixel counts as the edge. The
    // right side is therefore 239 / 320 = 0.746875 and not 0.75, the bottom 179 / 240.
    expectQuadNear(page->photo()->quad, estimated, "reference quad");
    EXPECT_DOUBLE_EQ(page->photo()->opacity, 0.5);
    EXPECT_EQ(page->wizardState().hint,
              "Projected area found. Check that the outline covers the test pattern; adjust if needed.");
    EXPECT_TRUE(page->nextButton()->isEnabled());
    EXPECT_EQ(page->nextButton()->text(), "Continue");
    EXPECT_FALSE(page->photoStep()->showsPlaceholder());

    // "Adjust corners" starts from the photo's quad and keeps path and opacity.
    cornersAnswer = patternQuad;
    click(page->photoStep()->button(2));
    EXPECT_EQ(cornerTitles, QStringList{"Projection corners"});
    expectQuadNear(cornerStarts.back(), estimated, "corners start");
    // The quad from the corner editor is taken over unchanged, so a plain comparison will do where
    // the estimate needed a tolerance.
    EXPECT_EQ(page->photo()->quad, patternQuad);
    EXPECT_EQ(page->photo()->path, photoPath);

    // Next detects the surface: the host sees the pattern first and an object inside it.
    click(page->nextButton());
    ASSERT_EQ(page->wizardState().step, WizardStep::surface);
    // `holdVision` is still set and answerHeld has emptied the list, so an entry here is the
    // request for the surface.
    ASSERT_TRUE(runUntil([&] { return !held.empty(); }));
    EXPECT_FALSE(page->nextButton()->isEnabled());
    // The order is chosen to catch a wizard that simply takes the first rectangle. The photo's
    // quad is now exactly patternQuad, so that candidate is passed over and the object remains.
    answerHeld(ui::MethodReply::success(ui::ChannelValue::List{quadList(patternQuad), quadList(objectQuad)}));
    ASSERT_TRUE(runUntil([&] { return !page->wizardState().busy; }));
    EXPECT_EQ(page->wizardState().surface, objectQuad);
    EXPECT_EQ(page->nextButton()->text(), "Continue");

    // The object, seen through the inverse of the projected area, is the middle half of the output.
    click(page->nextButton());
    ASSERT_EQ(page->wizardState().step, WizardStep::effect);
    const QuadMappingPtr made = wizardLayer(page);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, "Surface");
    // patternQuad is used only for its numbers here. These are output coordinates, in which the
    // object reaches from 0.25 to 0.75.
    expectCorners(made, patternQuad, "surface layer");
    EXPECT_EQ(scene()->mappings.size(), 1u);

    // Back to the surface, the whole projection, Next: the same layer is reshaped.
    click(page->backButton());
    ASSERT_EQ(page->wizardState().step, WizardStep::surface);
    // Button 2 of this step gives up the detected surface, which also changes the text of the Next
    // button.
    click(page->surfaceStep()->button(2));
    EXPECT_EQ(page->nextButton()->text(), "Use the whole projection");
    click(page->nextButton());
    EXPECT_EQ(scene()->mappings.size(), 1u);
    expectCorners(wizardLayer(page), wizardSurface::unitSquare(), "whole projection");
    EXPECT_EQ(wizardLayer(page)->id, made->id);

    // Each successful Next logs the step it leaves: projector, photo, surface, and surface once
    // more after going back. Neither the click on the disabled button nor the one on Back leaves
    // an entry.
    std::vector<QString> froms;
    for (const auto& event : analytics->events)
        if (event.name == "simple.step") froms.push_back(event.properties.value("from").toString());
    EXPECT_EQ(froms, (std::vector<QString>{"projector", "photo", "surface", "surface"}));
}

TEST_F(Wizard, WithoutAPhotoTheLayerCoversTheWholeOutputAndBackSkipsTheSurface) {
    SimpleWizardScreen* page = openPage();
    click(page->nextButton());
    // From the photo step this goes straight to the effects: with no picture there is nothing to
    // look for a surface in. The layer is made on the way, so its id is set from here on.
    click(page->nextButton());
    ASSERT_EQ(page->wizardState().step, WizardStep::effect);
    expectCorners(wizardLayer(page), wizardSurface::unitSquare(), "no photo");
    // This step's button stays disabled as long as the new layer has no content.
    EXPECT_EQ(page->nextButton()->text(), "Project");
    EXPECT_FALSE(page->nextButton()->isEnabled());
    click(page->backButton());
    EXPECT_EQ(page->wizardState().step, WizardStep::photo);

    // A detection that finds nothing: the photo keeps the whole picture and the hint says so.
    visionAnswer = ui::MethodReply::success(ui::ChannelValue::List{});
    // Too few bright pixels for the estimate.
    writePhoto(photoWithRect({640, 480}, QRect(0, 0, 32, 48)));
    // The bright corner has 32 × 48 = 1536 of 307200 pixels, 0.5 % of the picture, where the usual
    // pattern covers 25 %. With an empty reply from the host as well, neither way yields an area.
    takePhoto(page);
    EXPECT_EQ(page->photo()->quad, wizardSurface::unitSquare());
    EXPECT_EQ(page->wizardState().hint,
              "Couldn't find the test pattern in the photo. Tap \"Adjust corners\" and mark the projected area.");

    // A cancelled picker changes nothing.
    photoAnswer.reset();
    // The pointer is kept and compared, not the content, so even writing an equal scene would
    // show.
    const ScenePtr before = scene();
    page->takePhoto(true);
    // Nothing is expected to change, so there is no condition to wait for. Pending events are run
    // first, to give a wrong change the chance to appear.
    drainEvents();
    EXPECT_EQ(scene(), before);

    // The system's back action steps back on the middle steps and closes on the first.
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(page->wizardState().step, WizardStep::projector);
    QTest::keyClick(page, Qt::Key_Escape);
    // Closing from the first step leaves the shared result empty.
    EXPECT_EQ(*result, std::nullopt);
}

TEST_F(Wizard, EffectsColoursAndOwnVideosFillTheLayerAsClipsAndPaints) {
    SimpleWizardScreen* page = openPage();
    click(page->nextButton());
    click(page->nextButton());
    // The id is kept and not the layer: each pick changes the scene, so `filled` is fetched again
    // before it is read.
    const QString id = *page->wizardState().layerId;
    container.notifier(outputModeProvider).set(OutputMode::testPattern);
    // With the playhead at 3 s and the output on the test pattern, a clip that starts at zero and
    // a return to normal mode must come from the pick itself.
    playback().seek(3s);

    page->pickEffect(builtInEffect(8s));
    QuadMappingPtr filled = layer(id);
    ASSERT_EQ(filled->clips.size(), 1u);
    EXPECT_EQ(filled->clips[0]->start, Duration::zero());
    // The media lasts 8 s and the clip 10 s, so it has to loop to fill the last 2 s.
    EXPECT_EQ(filled->clips[0]->length, 10s);
    EXPECT_EQ(filled->clips[0]->mediaDuration, 8s);
    EXPECT_TRUE(filled->clips[0]->loop);
    EXPECT_EQ(filled->clips[0]->name, "Waves");
    // Clips and a paint replace each other: an effect leaves the paint at none, and the colour
    // further down empties the clips.
    EXPECT_EQ(filled->paint->kind(), PaintKind::none);
    EXPECT_TRUE(filled->lumaKey);
    EXPECT_EQ(container.read(outputModeProvider), OutputMode::normal);
    EXPECT_TRUE(container.read(playbackProvider).playing);
    EXPECT_EQ(page->wizardState().effectId, "waves");
    EXPECT_TRUE(page->nextButton()->isEnabled());

    page->pickEffect(builtInEffect(12s));
    // Still one clip: the second pick takes the place of the first and does not follow it on the
    // timeline.
    ASSERT_EQ(layer(id)->clips.size(), 1u);
    EXPECT_EQ(layer(id)->clips[0]->length, 12s);

    // A colour replaces the clips; the luma key stays as it was.
    colourAnswer = 0xFF112233;
    click(page->effectStep()->colourButton());
    filled = layer(id);
    EXPECT_TRUE(filled->clips.empty());
    ASSERT_EQ(filled->paint->kind(), PaintKind::color);
    EXPECT_EQ(filled->paint->as<ColorPaint>()->argb, 0xFF112233u);
    EXPECT_TRUE(filled->lumaKey);
    // A colour is not a library effect, so no effect stays marked as chosen; the label names the
    // content instead.
    EXPECT_EQ(page->wizardState().effectId, std::nullopt);
    EXPECT_EQ(page->wizardState().contentLabel, "Solid color");

    // A video whose length cannot be read plays in a 10 s loop named "My video".
    mediaAnswer = VideoPaint::make("library/unreadable.mp4");
    click(page->effectStep()->videoButton());
    // The video arrives through a future, unlike the colour, whose result could be read right
    // after the click. The label tells when the work is done.
    ASSERT_TRUE(runUntil([&] { return page->wizardState().contentLabel == "My video"; }));
    filled = layer(id);
    ASSERT_EQ(filled->clips.size(), 1u);
    EXPECT_EQ(filled->clips[0]->length, 10s);
    EXPECT_EQ(filled->clips[0]->name, "My video");
    EXPECT_EQ(filled->paint->kind(), PaintKind::none);

    // Every write went through the scene controller, one undo step each: naming and looping the
    // clip, adding it, clearing the colour.
    controller().undo();
    // Two undos take back first the name and loop, then the clip itself, so the layer is empty but
    // has no colour yet. Only the third brings the colour back, and three redos lead to the clip
    // again.
    controller().undo();
    EXPECT_TRUE(layer(id)->clips.empty());
    controller().undo();
    EXPECT_EQ(layer(id)->paint->kind(), PaintKind::color);
    for (int i = 0; i < 3; ++i) controller().redo();
    EXPECT_EQ(layer(id)->clips.size(), 1u);

    // Next to the result: normal mode and playing.
    container.notifier(outputModeProvider).set(OutputMode::testPattern);
    // Paused and on the test pattern, so the click on Next has to set both right for the checks
    // below to pass.
    playback().pause();
    click(page->nextButton());
    EXPECT_EQ(page->wizardState().step, WizardStep::project);
    EXPECT_EQ(container.read(outputModeProvider), OutputMode::normal);
    EXPECT_TRUE(container.read(playbackProvider).playing);
    EXPECT_EQ(page->nextButton()->text(), "Finish");
}

TEST_F(Wizard, TheStepBarShowsOneLabelBelow600) {
    // 599 is the last width on the narrow side. The page is then widened by one pixel while it is
    // open, so the bar has to follow a resize without being built again.
    SimpleWizardScreen* page = openPage({599, 800});
    EXPECT_EQ(page->stepBar()->shownLabels(), QStringList{"Projector"});
    page->resize(600, 800);
    EXPECT_EQ(page->stepBar()->shownLabels(), (QStringList{"Projector", "Photo", "Surface", "Effect", "Project"}));
}

TEST_F(Wizard, AdvancedEditorHandsOverAndTheProjectIsClosedAfterwards) {
    QStackedWidget pages;
    // This stack is not below `host`, and views raise an error when no scope lies above them, so
    // it gets a scope of its own.
    LocalizationScope::install(pages, lookupAppLocalizations("en"));
    pages.addWidget(new QWidget);
    const auto navigator = container.read(navigatorKeyProvider);
    navigator->attach(&pages);
    // Becomes null by itself when the editor widget is deleted, so the wait below cannot compare
    // against a dangling pointer.
    QPointer<QWidget> editor;
    // An empty widget takes the place of the editor; the test needs only to see it on top of the
    // navigator and to pop it.
    container.notifier(editorPageFactoryProvider).set([&editor](state::Container&) -> QWidget* {
        editor = new QWidget;
        return editor;
    });
    await(container.read(projectStoreProvider)->create("First"));
    // Makes the list read the store again. It must be loaded with "First" in it before the wizard
    // starts, because the new project's number follows from it: one project exists, so the name
    // ends in 2.
    container.invalidate(projectListProvider);
    ASSERT_TRUE(runUntil([&] { return container.read(projectListProvider).valueOrNull() != nullptr; }));

    // The future covers the whole visit, editor included, so it is awaited only after the editor
    // has been popped.
    const QFuture<void> run = SimpleWizardScreen::start(&pages, container);
    ASSERT_TRUE(runUntil([&] { return qobject_cast<SimpleWizardScreen*>(navigator->top()) != nullptr; }));
    const ProjectPtr open = container.read(currentProjectProvider);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->name, "Quick projection 2");
    auto* page = qobject_cast<SimpleWizardScreen*>(navigator->top());
    click(page->nextButton());
    click(page->nextButton());
    click(page->editorButton());
    ASSERT_TRUE(runUntil([&] { return editor && navigator->top() == editor; }));
    // The project stays open while the editor takes over, and is closed once the editor is left.
    EXPECT_EQ(container.read(currentProjectProvider)->id, open->id);
    navigator->pop(editor);
    await(run);
    EXPECT_EQ(container.read(currentProjectProvider), nullptr);
    const auto names = analytics->names();
    EXPECT_NE(std::find(names.begin(), names.end(), "simple.to_editor"), names.end());
    const auto closed = std::find_if(analytics->events.begin(), analytics->events.end(),
                                     [](const auto& event) { return event.name == "project.close"; });
    ASSERT_NE(closed, analytics->events.end());
    EXPECT_EQ(closed->properties.value("via"), "simple_editor");
    // The single layer is the one that the wizard made when the photo was skipped.
    EXPECT_EQ(closed->properties.value("layers").toLongLong(), 1);
    // The navigator comes from the container, which outlives the local stack, so it has to let go
    // of `pages` before the stack is destroyed.
    navigator->detach();
}

// Each step at the window's usual size and a narrow one, to look at; with a screen reported by
// the host, a found pattern and surface, and a colour on the layer.
TEST_F(Wizard, Screenshots) {
    const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "BRIVON_SCREENSHOT_DIR not set";
    ui::MethodChannel displays(QStringLiteral("app.brivon/display"), engine.hostMessenger());
    displays.setMethodCallHandler([](ui::MethodCall call, ui::MethodResponder respond) {
        // Other calls on this channel get an empty success, so nothing is left waiting for a
        // reply.
        if (call.method != "listDisplays") return respond.success();
        respond.success(ui::ChannelValue::List{ui::ChannelValue::Map{
            {"id", "2"}, {"name", "Projector HDMI-1"}, {"width", 1920.0}, {"height", 1080.0}, {"scale", 1.0}}});
    });
    writePhoto(photoWithRect({640, 480}, patternRect));
    for (const QSize size : {QSize(1280, 800), QSize(480, 800)}) {
        SimpleWizardScreen* page = openPage(size);
        // Running the events and waiting 50 ms lets layout and painting settle before the grab.
        // The width in the name keeps the two sizes apart, as in wizard-3-surface-480.png.
        const auto shoot = [&](const char* name) {
            drainEvents();
            QTest::qWait(50);
            EXPECT_TRUE(page->grab().save(QString("%1/wizard-%2-%3.png").arg(folder, name).arg(size.width())));
        };
        // The host reports one screen and the step then offers two choices, so a count of two
        // means that the reply has arrived.
        ASSERT_TRUE(runUntil([&] { return page->projectorStep()->choices().size() == 2; }));
        shoot("1-projector");
        click(page->nextButton());
        shoot("2-photo-empty");
        // One reply serves both detections: the photo step looks for the projected area in it, the
        // surface step for a rectangle that is not that area.
        visionAnswer = ui::MethodReply::success(ui::ChannelValue::List{quadList(patternQuad), quadList(objectQuad)});
        takePhoto(page);
        shoot("2-photo");
        click(page->nextButton());
        ASSERT_TRUE(runUntil([&] { return !page->wizardState().busy; }));
        shoot("3-surface");
        click(page->nextButton());
        colourAnswer = 0xFF3B7BFF;
        click(page->effectStep()->colourButton());
        shoot("4-effect");
        click(page->nextButton());
        shoot("5-project");
        // The page goes before its project is closed, so it never has to show a state without one.
        // The next size starts with a new project and a new page.
        delete page;
        container.notifier(currentProjectProvider).close();
    }
}
