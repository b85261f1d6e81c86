#pragma once

#include "model/Homography.h"

#include <QImage>
#include <QWidget>

namespace brivon {

class BusySpinner;

// The photo of the quad picker with the working quad over it, numbered corners and all. Until the
// photo is there (and for good when it does not load) a 300-pixel-high area with a spinner. A drag
// takes the corner nearest to where it starts, within 30 pixels, and pins it inside the photo.
class QuadPickerArea : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor quadColour MEMBER quadColour_)

public:
    static constexpr double grabRadius = 30;
    static constexpr int loadingHeight = 300;
    // A tall photo is narrowed to stay this high at most.
    static constexpr int maxPhotoHeight = 540;

    QuadPickerArea(const Quad& quad, QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    void setQuad(const Quad& quad);
    const Quad& quad() const { return quad_; }
    int activeCorner() const { return activeCorner_; }
    // The photo's box inside the widget; empty without a photo.
    QRectF photoBox() const;

    // The corner of `quad` (normalised to a box of `size`) nearest to `point`, closer than the
    // grab radius; an earlier corner wins a tie. -1 for none.
    static int cornerAt(const Quad& quad, const QSizeF& size, const QPointF& point);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void quadChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QSizeF photoSizeFor(int width) const;

    QImage image_;
    Quad quad_;
    int activeCorner_ = -1;
    BusySpinner* spinner_;
    QColor quadColour_{0x42, 0xC8, 0xF5};
};

}  // namespace brivon
