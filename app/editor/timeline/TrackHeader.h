#pragma once

#include "TimelineRow.h"

#include <QColor>
#include <QWidget>

class QToolButton;

namespace brivon {

class ElidedLabel;
class LayerThumbnail;
class PointerGesture;

namespace state {
class Container;
}

// The left end of a timeline row: a layer's thumbnail, or an audio track's mute button; the
// row's name; in the full form a track's remove button. A tap, a long press or a right click on
// the rest of it is told to the panel, which decides what it means.
class TrackHeader : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor selectedColor MEMBER selectedColor_)
    Q_PROPERTY(QColor borderColor MEMBER borderColor_)

public:
    TrackHeader(state::Container& container, bool compact, QWidget* parent = nullptr);

    void display(const TimelineRow& row, bool selected);

    bool selected() const { return selected_; }
    ElidedLabel* nameLabel() const { return name_; }
    QToolButton* muteButton() const { return mute_; }
    QToolButton* removeButton() const { return remove_; }

signals:
    void tapped();
    void menuRequested();
    void muteClicked();
    void removeClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void retranslate();

    state::Container& container_;
    bool compact_;
    TimelineRow row_;
    bool selected_ = false;
    LayerThumbnail* thumbnail_ = nullptr;
    QToolButton* mute_ = nullptr;
    QToolButton* remove_ = nullptr;
    ElidedLabel* name_;
    PointerGesture* gesture_;
    QColor selectedColor_ = QColor::fromRgba(0xFF262A31);
    QColor borderColor_ = QColor::fromRgba(0xFF2C2D33);
};

}  // namespace brivon
