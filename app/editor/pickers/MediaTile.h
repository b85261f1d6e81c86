#pragma once

#include "media/MediaItem.h"

#include "widgets/TapTile.h"

namespace brivon {

namespace state {
class Container;
}

class PressAndHold;

// One item of "My media": a square picture (the image, or the video's thumbnail), the name on one
// line and the size in grey. A tap picks it; a press held half a second asks to remove it.
class MediaTile : public TapTile {
    Q_OBJECT

public:
    static constexpr int decodeWidth = 320;
    static constexpr int captionHeight = 40;

    MediaTile(MediaItem item, state::Container& container, QWidget* parent = nullptr);

    const MediaItem& item() const { return item_; }
    QWidget* picture() const { return picture_; }

signals:
    void held();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool acceptsTap() const override;

private:
    MediaItem item_;
    QWidget* picture_;
    PressAndHold* hold_;
};

}  // namespace brivon
