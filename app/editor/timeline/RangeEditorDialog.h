#pragma once

#include "RangePreview.h"
#include "RangeSelection.h"
#include "model/Duration.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace brivon {

class AppLocalizations;
class RangeStrip;
class ValueSlider;

// What the range editor opens on.
struct RangeRequest {
    // A media path, or an asset name when `isAsset`.
    QString path;
    // A video previews through a video player, anything else through an audio player.
    bool isVideo = false;
    bool isAsset = false;
    // The in-point and the length of media chosen when the dialog opens.
    Duration start{0};
    Duration length{0};
    QString title;
};

// What Apply gives: the chosen length of media, the chosen in-point and the media's full length.
struct RangeResult {
    Duration length{0};
    Duration start{0};
    Duration total{0};
};

// The modal range editor: a spinner until the media's length is known, then the video picture
// (when there is one), the play button with the chosen times and the file's length, the strip and
// the Start and Duration rows; Cancel and Apply. It never writes the scene.
class RangeEditorDialog : public QDialog {
    Q_OBJECT

public:
    RangeEditorDialog(const RangeRequest& request, RangePreview::Services services, QWidget* parent);
    ~RangeEditorDialog() override;

    // After Apply; none otherwise.
    std::optional<RangeResult> result() const { return result_; }

    const RangeSelection& selection() const { return selection_; }
    RangePreview& preview() { return *preview_; }

    // Starts the preview from the in-point, or stops it.
    void togglePlay();

private:
    void buildContent();
    void loaded();
    // Clamps the range and shows it everywhere.
    void changed();
    void refresh();
    void apply();

    std::shared_ptr<const AppLocalizations> l10n_;
    RangeSelection selection_;
    std::unique_ptr<RangePreview> preview_;
    std::optional<RangeResult> result_;

    QStackedLayout* pages_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    QPushButton* play_ = nullptr;
    QLabel* times_ = nullptr;
    QLabel* fileLength_ = nullptr;
    RangeStrip* strip_ = nullptr;
    ValueSlider* startField_ = nullptr;
    ValueSlider* lengthField_ = nullptr;
    QPushButton* apply_ = nullptr;
};

}  // namespace brivon
