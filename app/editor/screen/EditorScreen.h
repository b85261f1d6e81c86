#pragma once

#include "EditorLayoutMode.h"
#include "widgets/BottomSheet.h"
#include "state/Subscription.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace brivon {

class CameraPanel;
class CanvasArea;
class EditorShortcuts;
class KeyboardEditing;
class NarrowLayout;
class SnackBar;
class WideLayout;

namespace state {
class Container;
}

// The editor page, pushed for the open project. It picks the wide or the narrow layout from the
// window's size at every resize, gives the layout the title and the page actions (Live, the audio
// input, and off a phone the Layers and Properties buttons), owns the page's keys, opens the
// panels as sheets where the layout has no column for them, and keeps scene synchronisation to the
// outputs running while it is shown (a minimised window still counts as shown).
class EditorScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr double sheetFraction = 0.6;

    explicit EditorScreen(state::Container& container, QWidget* parent = nullptr);
    ~EditorScreen() override;

    // What the page shows now; none before it was first laid out.
    std::optional<EditorLayoutMode> mode() const { return mode_; }
    QString title() const;
    WideLayout* wideLayout() const { return wide_; }
    NarrowLayout* narrowLayout() const { return narrow_; }
    CanvasArea* canvasArea() const;
    SnackBar* snackBar() const { return snack_; }
    CameraPanel* cameraPanel() const { return cameraPanel_; }
    EditorShortcuts* shortcuts() const { return shortcuts_; }
    QToolButton* liveButton() const { return live_; }
    QToolButton* layersButton() const { return layersButton_; }
    QToolButton* propertiesButton() const { return propertiesButton_; }
    // The panel sheet while one is open.
    BottomSheet* openSheet() const { return sheet_; }

    void openLayers();
    void openProperties();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Panel { layers, properties };
    void relayout(bool force = false);
    std::vector<QWidget*> makeActions(QWidget* parent);
    void refreshTitle();
    void refreshPanelButtons();
    void propertiesRequested();
    void showSheet(Panel panel);
    void openLive();

    state::Container& container_;
    std::optional<EditorLayoutMode> mode_;
    QWidget* content_ = nullptr;
    WideLayout* wide_ = nullptr;
    NarrowLayout* narrow_ = nullptr;
    SnackBar* snack_;
    // Over the layout, under the snack bar.
    CameraPanel* cameraPanel_;
    EditorShortcuts* shortcuts_;
    std::unique_ptr<KeyboardEditing> editing_;
    QPointer<QToolButton> live_;
    QPointer<QToolButton> layersButton_;
    QPointer<QToolButton> propertiesButton_;
    QPointer<BottomSheet> sheet_;
    bool focusTaken_ = false;
    // Keeps scene synchronisation running while the page is shown.
    state::Subscription sync_;
    std::vector<state::Subscription> subscriptions_;
};

}  // namespace brivon
