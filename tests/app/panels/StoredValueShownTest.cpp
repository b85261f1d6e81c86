// A typed number the caller brings into its range is shown as stored once submitted: in the clip
// dialog and in the properties column, whether the stored value changed or not.
#include "PanelsTestSupport.h"
#include "PickerTestSupport.h"

#include "editor/panels/ContentSection.h"
#include "editor/panels/LayerProperties.h"
#include "editor/panels/PropertiesPanel.h"
#include "editor/timeline/ClipDialog.h"
#include "show/SelectionNotifier.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/ValueSlider.h"

namespace brivon::testing {
namespace {

using namespace std::chrono_literals;

// A number typed into a row and what the row shows once it is submitted.
struct Typing {
    const char* what;
    ValueSlider* row;
    const char* typed;
    const char* shown;
};

class StoredValueShown : public MediaFixture {
protected:
    // Types each into its field and presses Enter; the field keeps the focus where its window has it.
    void expectShown(std::initializer_list<Typing> typings) {
        for (const Typing& t : typings) {
            SCOPED_TRACE(t.what);
            t.row->window()->activateWindow();
            typeInto(t.row->field(), t.typed);
            EXPECT_EQ(t.row->field()->text(), t.shown);
        }
    }
};

TEST_F(StoredValueShown, TheClipDialogShowsTheClampedNumberItKeeps) {
    // A 2 s video whose clip plays it once, not looping.
    const ClipPtr clip = Clip::make({.id = "c",
                                     .length = 2s,
                                     .paint = VideoPaint::make("library/v.mp4"),
                                     .opacity = 0.5,
                                     .mediaDuration = 2s});
    ClipDialog dialog(*clip, 70s, &host);
    dialog.show();
    expectShown({
        {"a duration beyond the video, as long as before", dialog.lengthSlider(), "4.5", "2.0"},
        {"a shorter duration", dialog.lengthSlider(), "1", "1.0"},
        {"a duration beyond the video, longer than before", dialog.lengthSlider(), "4.5", "2.0"},
        {"a speed above the fastest", dialog.speedSlider(), "20", "8.00"},
        {"an opacity above full", dialog.opacitySlider(), "150", "100"},
    });
    // Looping now would allow 4.5 s, yet what was shown is what the clip keeps.
    dialog.loopSwitch()->click();
    EXPECT_EQ(dialog.lengthSlider()->field()->text(), "2.0");
    const ClipPtr saved = dialog.applyTo(*clip);
    EXPECT_EQ(saved->length, 2s);
    EXPECT_DOUBLE_EQ(saved->speed, 8.0);
    EXPECT_DOUBLE_EQ(saved->opacity, 1.0);
}

TEST_F(StoredValueShown, ThePropertiesColumnShowsTheClampedNumberTheLayerKeeps) {
    loadLayers({colourLayer("cor-1")});
    container.notifier(selectionProvider).select(QStringLiteral("cor-1"));
    auto* panel = new PropertiesPanel(container, &host);
    panel->resize(320, 800);
    showHost();
    LayerProperties* page = panel->layerPage();
    expectShown({
        {"an opacity above full, as before", page->opacityRow(), "180", "100"},
        {"a lower opacity", page->opacityRow(), "35", "35"},
        {"an opacity above full, higher than before", page->opacityRow(), "180", "100"},
        {"a scale below the smallest", page->content()->scaleRow(), "0", "1"},
    });
    EXPECT_DOUBLE_EQ(layer("cor-1")->opacity, 1.0);
    EXPECT_DOUBLE_EQ(layer("cor-1")->content.scale, 0.01);
}

}  // namespace
}  // namespace brivon::testing
