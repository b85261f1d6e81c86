#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace brivon {

// One dot per announcement, centred; the current one is wider (14 × 6) and light, the others
// 6 × 6 and dark grey; the width change animates. A click on a dot asks to go there.
class AnnouncementDots : public QWidget {
    Q_OBJECT

public:
    AnnouncementDots(std::function<void(int)> go, QWidget* parent = nullptr);

    void setCount(int count);
    void setCurrent(int index);
    int count() const { return count_; }

    QSize sizeHint() const override { return {count_ * 14 + 14, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The left edge of each dot and its width, for the animation's progress.
    std::vector<QRectF> dotRects() const;

    std::function<void(int)> go_;
    int count_ = 0;
    int current_ = 0;
    int previous_ = 0;
    QVariantAnimation grow_;
};

}  // namespace brivon
