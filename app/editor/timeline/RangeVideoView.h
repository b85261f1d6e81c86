#pragma once

#include "render/video/VideoPlayer.h"

#include <QWidget>

namespace brivon {

class FrameTicker;

// The range editor's picture of its video player: the current frame in the video's own aspect
// ratio, at most 180 pixels high and as wide as the dialog's content, centred; it repaints
// whenever the player has a new picture.
class RangeVideoView : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxHeight = 180;

    // `contentWidth`: the widest the picture may be.
    RangeVideoView(VideoPlayerPtr player, int contentWidth, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double aspect() const;
    // The picture's place: as wide as the aspect allows within the widget, centred.
    QRectF pictureRect() const;

    VideoPlayerPtr player_;
    FrameTicker* ticker_;
};

}  // namespace brivon
