/*
 * Drives the content picker from opening to the returned choice, and then checks what applying a
 * choice does to the layers. `showContentPicker` returns only when the picker has closed, so each
 * test hands its actions to `pick()`, which arms them as a popup handler that runs inside that
 * call. The choice comes back as a paint or an effect, or as nothing after a dismissal.
 * `applyContentChoice` makes a new layer from it when no layer id is given, and otherwise fills
 * the named layer depending on what lies under the playhead.
 */
#include "PanelsTestSupport.h"
#include "PickerTestSupport.h"

#include "MakeMedia.h"

#include "widgets/ConfirmDialog.h"
#include "editor/library/BuiltInLibrary.h"
#include "editor/library/LibraryGrid.h"
#include "editor/library/LibraryTile.h"
#include "editor/library/PosterPane.h"
#include "editor/pickers/ApplyContentChoice.h"
#include "editor/pickers/ContentPicker.h"
#include "editor/pickers/MediaTile.h"
#include "editor/pickers/MyMediaPage.h"
#include "show/TimelineEditor.h"
#include "media/MediaLibrary.h"
#include "media/VideoThumbnail.h"
#include "model/TextPaint.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QThread>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Adds importing, picking and clip building to the media fixture. The picker's widgets are valid
// only inside the action given to `pick()`, so tests copy names and texts out of it.
class Content : public MediaFixture {
protected:
    // Returns once the import is complete, so a picker opened next finds the item in the library.
    MediaItem import(const QString& file) {
        const MediaItem item = await(container.read(mediaLibraryProvider)->import(file));
        QThread::msleep(5);  // distinct import times keep the order certain
        return item;
    }

    // Opens the picker over the host, runs `act` on it, and gives what it returned.
    std::optional<ContentChoice> pick(std::function<void(ContentPicker*)> act, bool allowText = true) {
        showHost();
        // Armed before the picker opens, since the call below does not return until it is closed.
        // The action therefore has to end the picker itself, by choosing, rejecting or pressing
        // Escape.
        onNextPopup([act](QWidget* open) {
            auto* picker = qobject_cast<ContentPicker*>(open);
            if (!picker) {
                ADD_FAILURE() << "no content picker";
                return;
            }
            act(picker);
        });
        return showContentPicker(&host, container, allowText);
    }

    // The `Tab` values serve as indexes into the tab bar, so their order must match the order of
    // the tabs.
    static void openTab(ContentPicker* picker, ContentPicker::Tab tab) {
        picker->tabs()->setCurrentIndex(tab);
        drainEvents();
    }
    // The page fills its tiles after it is shown, so this waits for the first one. Not for an
    // empty library, where the wait could only run out.
    static std::vector<MediaTile*> mediaTiles(ContentPicker* picker) {
        runUntil([&] { return !picker->myMedia()->tiles().empty(); });
        return picker->myMedia()->tiles();
    }

    // The default name "keep" differs from the names in the choices, so a test can tell that a
    // fill renamed the clip.
    ClipPtr clip(const QString& id, Duration start, Duration length, PaintSourcePtr paint, QString name = "keep") {
        return Clip::make({.id = id, .name = name, .start = start, .length = length, .paint = std::move(paint)});
    }
};

QStringList tabTitles(ContentPicker* picker) {
    QStringList titles;
    for (int i = 0; i < picker->tabs()->count(); ++i) titles << picker->tabs()->tabText(i);
    return titles;
}

}  // namespace

TEST_F(Content, TheTextTabIsOfferedOnlyWhenAllowed) {
    QStringList withText, withoutText;
    pick([&](ContentPicker* picker) {
        withText = tabTitles(picker);
        picker->reject();
    });
    // The second picker is closed with Escape where the first used `reject()`; both count as a
    // dismissal.
    const std::optional<ContentChoice> none = pick(
        [&](ContentPicker* picker) {
            withoutText = tabTitles(picker);
            // Without permission for text the button does not exist at all, rather than being
            // hidden.
            EXPECT_EQ(picker->textButton(), nullptr);
            QTest::keyClick(picker, Qt::Key_Escape);
        },
        false);
    EXPECT_EQ(withText, (QStringList{"Effects", "My media", "Import", "Color", "Text"}));
    EXPECT_EQ(withoutText, (QStringList{"Effects", "My media", "Import", "Color"}));
    EXPECT_FALSE(none) << "a dismissed picker returns nothing";

    // No `reject()` here: the click on the button is itself the choice and closes the picker.
    const std::optional<ContentChoice> text = pick([](ContentPicker* picker) {
        openTab(picker, ContentPicker::textTab);
        click(picker->textButton());
    });
    ASSERT_TRUE(text);
    // `std::get` throws if the choice holds an effect instead, which fails the test.
    const PaintChoice& choice = std::get<PaintChoice>(*text);
    const TextPaint* paint = choice.paint->as<TextPaint>();
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->text, "Text");
    EXPECT_EQ(paint->size, 0.2);
    EXPECT_EQ(paint->argb, 0xFFFFFFFFu);
    EXPECT_EQ(paint->align, TextAlignment::center);
    EXPECT_EQ(choice.name, "Text");
}

TEST_F(Content, MyMediaListsPicturesAndVideosNewestFirst) {
    // A generated two-second clip of 160x90 at ten frames a second; its length is checked against
    // the choice further down.
    makeMedia(root.path() + "/in/clip.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10:duration=2", "-pix_fmt", "yuv420p"});
    // An audio file in the library, there only to be left out of the page.
    makeMedia(root.path() + "/in/tone.wav", {"-f", "lavfi", "-i", "sine=duration=0.5"});
    writePicture(root.path() + "/in/photo.png");
    // Imported in the order clip, tone, photo, so newest first without audio gives photo, clip.
    const MediaItem video = import(root.path() + "/in/clip.mp4");
    import(root.path() + "/in/tone.wav");
    const MediaItem picture = import(root.path() + "/in/photo.png");

    QStringList names, sizes;
    bool videoTile = false;
    const std::optional<ContentChoice> chosen = pick([&](ContentPicker* picker) {
        openTab(picker, ContentPicker::myMediaTab);
        for (MediaTile* tile : mediaTiles(picker)) {
            names << tile->item().name;
            // The size is the last label of a tile.
            sizes << tile->findChildren<QLabel*>().back()->text();
        }
        // The oldest item comes last, which makes the back tile the video. Its picture is a video
        // thumbnail, not the poster pane that still pictures use.
        videoTile = qobject_cast<VideoThumbnail*>(picker->myMedia()->tiles().back()->picture()) != nullptr;
        // Choosing closes the picker, so everything wanted from the tiles is read before this
        // click.
        click(picker->myMedia()->tiles().back());
    });
    EXPECT_EQ(names, (QStringList{"photo", "clip"})) << "no audio, newest first";
    EXPECT_TRUE(sizes.front().endsWith(" KB")) << sizes.front().toStdString();
    EXPECT_TRUE(videoTile);
    ASSERT_TRUE(chosen);
    const PaintChoice& choice = std::get<PaintChoice>(*chosen);
    ASSERT_NE(choice.paint->as<VideoPaint>(), nullptr);
    EXPECT_EQ(choice.paint->as<VideoPaint>()->path, video.path());
    ASSERT_TRUE(choice.mediaDuration);
    // The tolerance allows for a measured duration that is not exactly the two seconds asked for.
    EXPECT_NEAR(std::chrono::duration<double>(*choice.mediaDuration).count(), 2.0, 0.15);

    // As a new layer, a video is named after the media item and a picture gets the default name.
    applyContentChoice(container, *chosen);
    EXPECT_EQ(layer(*selection())->name, "clip");
    ASSERT_EQ(layer(*selection())->clips.size(), 1u);
    applyContentChoice(container, PaintChoice{.paint = ImagePaint::make(picture.path()), .name = picture.name});
    EXPECT_EQ(layer(*selection())->name, "Image 2");
    EXPECT_EQ(layer(*selection())->paint->as<ImagePaint>()->path, picture.path());
}

TEST_F(Content, PictureTilesDecodeWebPToo) {
    writePicture(root.path() + "/in/wall.webp", QColor(10, 200, 30));
    import(root.path() + "/in/wall.webp");
    pick([](ContentPicker* picker) {
        openTab(picker, ContentPicker::myMediaTab);
        auto* pane = qobject_cast<PosterPane*>(mediaTiles(picker).front()->picture());
        ASSERT_NE(pane, nullptr);
        // Decoding finishes after the tile is there; until then the pane's picture is null.
        EXPECT_TRUE(runUntil([&] { return !pane->picture().isNull(); }));
        // The picture was written with a green of 200. The margin of 12 leaves room for lossy
        // compression.
        EXPECT_NEAR(pane->picture().pixelColor(5, 5).green(), 200, 12);
        picker->reject();
    });
}

TEST_F(Content, NothingImportedYetSaysWhereToStart) {
    pick([](ContentPicker* picker) {
        openTab(picker, ContentPicker::myMediaTab);
        // Read straight away instead of through `mediaTiles()`, which would wait for tiles that
        // never come.
        EXPECT_TRUE(picker->myMedia()->emptyNote()->isVisible());
        EXPECT_EQ(picker->myMedia()->emptyNote()->text(),
                  "Nothing imported yet. Use the Import tab — what you bring in shows up here to reuse.");
        picker->reject();
    });
}

TEST_F(Content, AnItemHeldDownCanBeRemovedFromTheLibrary) {
    writePicture(root.path() + "/in/photo.png");
    import(root.path() + "/in/photo.png");
    QString question;
    pick([&](ContentPicker* picker) {
        openTab(picker, ContentPicker::myMediaTab);
        MediaTile* tile = mediaTiles(picker).front();
        // A second handler, for the confirmation that opens over the picker. It must be armed
        // before the click that brings the question up.
        onNextPopup([&](QWidget* dialog) {
            // The question is the last label in the dialog; it is kept for a check after the
            // picker has closed.
            question = dialog->findChildren<QLabel*>().back()->text();
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == "Remove") click(button);
        });
        // The menu action is reached here by a right click instead of a long press.
        click(tile, std::nullopt, Qt::RightButton);
        // Removal finishes after the confirmation is answered, and the note shows only once the
        // tile is gone.
        runUntil([&] { return picker->myMedia()->tiles().empty(); });
        EXPECT_TRUE(picker->myMedia()->emptyNote()->isVisible());
        picker->reject();
    });
    EXPECT_EQ(question, "\"photo\" will be deleted from the device. Projects using it will lose this media.");
    // The item must have left the library itself, not only the page.
    EXPECT_TRUE(container.read(mediaLibraryProvider)->items().empty());
}

TEST_F(Content, AnImportedFileIsChosenAndAFailedImportKeepsThePickerOpen) {
    const QString photo = root.path() + "/in/Garden.jpg";
    writePicture(photo);
    QString error;
    bool stillOpen = false;
    const std::optional<ContentChoice> failed = pick([&](ContentPicker* picker) {
        openTab(picker, ContentPicker::importTab);
        // Answers the file dialog with a path whose import fails.
        answerFileDialog(fifo());
        click(picker->chooseFileRow());
        runUntil([&] { return picker->errorText()->isVisible(); });
        error = picker->errorText()->text();
        // Visible and no longer busy, so another file can be tried in the same picker.
        stillOpen = picker->isVisible() && !picker->isBusy();
        picker->reject();
    });
    EXPECT_FALSE(failed);
    EXPECT_TRUE(stillOpen);
    // Only the opening sentence is fixed; what follows it is left open.
    EXPECT_TRUE(error.startsWith("Couldn't bring in this file.")) << error.toStdString();
    EXPECT_TRUE(container.read(mediaLibraryProvider)->items().empty());

    // A successful import is the choice and closes the picker, so this action does not reject.
    const std::optional<ContentChoice> chosen = pick([&](ContentPicker* picker) {
        openTab(picker, ContentPicker::importTab);
        answerFileDialog(photo);
        click(picker->chooseFileRow());
    });
    ASSERT_TRUE(chosen);
    const PaintChoice& choice = std::get<PaintChoice>(*chosen);
    ASSERT_NE(choice.paint->as<ImagePaint>(), nullptr);
    // An import through the picker keeps the extension in the name, whereas the fixture's
    // `import()` turns photo.png into "photo".
    EXPECT_EQ(choice.name, "Garden.jpg");
    EXPECT_EQ(container.read(mediaLibraryProvider)->items().front().name, "Garden.jpg");
}

TEST_F(Content, AnEffectIsPickedFromTheEffectsTab) {
    const std::optional<ContentChoice> chosen = pick([](ContentPicker* picker) {
        // No tab is opened first: the picker starts on the effects.
        LibraryGrid* grid = picker->library();
        // The effects are loaded in the background, so the grid is empty at first.
        runUntil([&] { return !grid->tiles().empty(); });
        EXPECT_EQ(grid->headerCount(), nullptr) << "no header in the picker";
        click(grid->tiles().front());
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(std::get<EffectChoice>(*chosen).effect->id, "causticas");
}

TEST_F(Content, FillingALayerChangesWhatThePlayheadShows) {
    const auto red = ColorPaint::make(0xFFFF0000);
    const auto image = ImagePaint::make("library/0123456789abcdef0123456789abcdef.png");
    const auto video = VideoPaint::make("library/fedcba9876543210fedcba9876543210.mp4");
    // Two seconds lies inside the clips built below, which run from 1 s to 1 + 3 = 4 s.
    const Duration playhead = std::chrono::seconds(2);
    // A layer with a paint of its own and a clip under the playhead, so a fill could land on
    // either.
    const auto layerWithClip = [&](const QString& id) {
        return QuadMapping::make({.id = id, .paint = red, .clips = {clip(id + "-c", 1s, 3s, image)}, .outputId = "out-1"},
                                 QuadMapping::defaultCorners());
    };
    const auto plainLayer = [&](const QString& id) {
        return QuadMapping::make({.id = id, .paint = red, .outputId = "out-1"}, QuadMapping::defaultCorners());
    };
    // Stills and videos are each tried on a layer with a clip and on one without, plus one locked
    // layer.
    loadLayers({layerWithClip("still-clip"), plainLayer("still-own"), layerWithClip("video-clip"), plainLayer("video-own"),
                plainLayer("locked")->copyWith({.locked = true})});
    playback().seek(playhead);

    applyContentChoice(container, PaintChoice{.paint = ColorPaint::make(0xFF0000FF), .name = "Blue"}, QString("still-clip"));
    EXPECT_EQ(layer("still-clip")->paint, red) << "a clip under the playhead takes a still; the layer keeps its own";
    EXPECT_EQ(layer("still-clip")->clips.front()->paint->as<ColorPaint>()->argb, 0xFF0000FFu);
    EXPECT_EQ(layer("still-clip")->clips.front()->name, "Blue");

    // With no clip under the playhead the still replaces the layer's own paint, and no clip is
    // created.
    applyContentChoice(container, PaintChoice{.paint = image, .name = "Photo"}, QString("still-own"));
    EXPECT_EQ(layer("still-own")->paint, image);
    EXPECT_TRUE(layer("still-own")->clips.empty());

    // The media lasts 6 s but the clip only 3 s. The clip keeps its id and its span, plays from
    // the start of the media and loops.
    applyContentChoice(container, PaintChoice{.paint = video, .mediaDuration = 6s, .name = "Clip"}, QString("video-clip"));
    EXPECT_EQ(layer("video-clip")->paint->kind(), PaintKind::none) << "a video fill clears the layer's own paint";
    ASSERT_EQ(layer("video-clip")->clips.size(), 1u);
    const Clip& replaced = *layer("video-clip")->clips.front();
    EXPECT_EQ(replaced.id, "video-clip-c");
    EXPECT_EQ(replaced.paint, video);
    EXPECT_TRUE(replaced.loop);
    EXPECT_EQ(replaced.trimStart, Duration(0));
    EXPECT_EQ(replaced.mediaDuration, 6s);
    EXPECT_EQ(replaced.name, "Clip");
    EXPECT_EQ(replaced.length, 3s) << "the clip keeps its span";

    // With no clip to reuse, a new one starts at the playhead with the media's length: from 2 s to
    // 2 + 6 = 8 s.
    applyContentChoice(container, PaintChoice{.paint = video, .mediaDuration = 6s, .name = "Clip"}, QString("video-own"));
    EXPECT_EQ(layer("video-own")->paint->kind(), PaintKind::none);
    ASSERT_EQ(layer("video-own")->clips.size(), 1u);
    const Clip& added = *layer("video-own")->clips.front();
    EXPECT_EQ(added.start, playhead);
    EXPECT_EQ(added.length, 6s);
    EXPECT_TRUE(added.loop);
    EXPECT_EQ(added.name, "Clip");

    // The pointer from before is compared afterwards, so even replacing the layer with an equal
    // copy would fail.
    const QuadMappingPtr locked = layer("locked");
    applyContentChoice(container, PaintChoice{.paint = video, .mediaDuration = 6s}, QString("locked"));
    applyContentChoice(container, PaintChoice{.paint = image}, QString("locked"));
    EXPECT_EQ(layer("locked"), locked) << "a locked layer is left as it was";
}

TEST_F(Content, AnEffectFillsALayerWithItsLumaKey) {
    loadLayers({colourLayer("a")});
    // The library must have finished loading before its value is read.
    ASSERT_TRUE(runUntil([&] { return !container.read(libraryProvider).isLoading(); }));
    LibraryEffectPtr snow;
    const LibraryEffects effects = container.read(libraryProvider).value();
    for (const LibraryEffectPtr& effect : effects)
        if (effect->id == "neve") snow = effect;
    // Stops here if no effect has the id, since `snow` is dereferenced below.
    ASSERT_TRUE(snow);
    applyContentChoice(container, EffectChoice{snow}, QString("a"));
    const QuadMappingPtr filled = layer("a");
    EXPECT_TRUE(filled->lumaKey);
    ASSERT_EQ(filled->clips.size(), 1u);
    // The clip takes the effect's display name, not its id "neve".
    EXPECT_EQ(filled->clips.front()->name, "Snow");
    EXPECT_EQ(filled->clips.front()->length, snow->duration);

    // No layer id this time, so layer "a" is left alone and the scene goes from one layer to two.
    applyContentChoice(container, EffectChoice{snow});
    EXPECT_EQ(scene()->mappings.size(), 2u) << "without a layer to fill it is a new layer";
    EXPECT_EQ(layer(*selection())->name, "Snow");
}
