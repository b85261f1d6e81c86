#pragma once

#include "model/OutputState.h"
#include "render/video/VideoPlayer.h"

#include <QWidget>

namespace brivon {

class OutputView;
class RenderContext;

namespace state {
class Container;
}

// The live screen's picture of the edited output, as wide as its slot and as tall as the output's
// aspect ratio makes it, with rounded corners around it.
class LivePreview : public QWidget {
    Q_OBJECT

public:
    LivePreview(std::shared_ptr<RenderContext> context, QWidget* parent = nullptr);

    // Width / height of the edited output.
    void setAspectRatio(double ratio);
    // The picture is never taller than this; narrower then, and centred.
    void setMaximumPictureHeight(int height);
    void setState(OutputStatePtr state);
    void setVideoPlayers(VideoPlayers players);
    OutputView* view() const { return view_; }
    const OutputStatePtr& state() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    OutputView* view_;
    double ratio_ = 16.0 / 9.0;
    int maxHeight_ = 100000;
};

// Shows what the outputs show of the edited output at the playhead: its resolved scene, the output
// mode and the playing flag, at the output's aspect ratio.
void showEditedOutput(LivePreview& preview, state::Container& container);

}  // namespace brivon
