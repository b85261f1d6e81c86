#pragma once

#include "model/Marker.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <vector>

namespace brivon {

class PointerGesture;

// The time ruler over the lanes: a tick every second, labels at the scale's label step, the
// markers as amber triangles with their names. Painted in tiles kept until the scale or the
// marker list changes. A press puts the playhead under the pointer, and so does every step of a
// drag that began on it.
class TimelineRuler : public QWidget {
    Q_OBJECT

public:
    static constexpr int rulerHeight = 24;
    static constexpr int tileWidth = 1024;

    explicit TimelineRuler(std::function<void(double x)> scrub, QWidget* parent = nullptr);

    void display(double pxPerSecond, std::vector<MarkerPtr> markers, double width);

    // Paints the ruler's area [from, from + w) of height h, as its tiles hold it.
    static void paint(QPainter& painter, double pxPerSecond, const std::vector<MarkerPtr>& markers, const QFont& font,
                      double from, double w, double h);
    // How many tiles were painted since the widget was made.
    int tilePaints() const { return tilePaints_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QPixmap& tile(int index);

    std::function<void(double)> scrub_;
    PointerGesture* gesture_;
    double pxPerSecond_ = 0;
    std::vector<MarkerPtr> markers_;
    QHash<int, QPixmap> tiles_;
    int tilePaints_ = 0;
};

}  // namespace brivon
