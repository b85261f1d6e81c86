#pragma once

#include "audio/Waveform.h"
#include "model/Duration.h"

#include <QColor>
#include <QPixmap>

class QPainter;

namespace brivon {

// An audio clip's waveform: one vertical line per pixel column, each the largest peak of the
// media it covers, at least 2 pixels high. Drawn into a pixmap that is kept until one of its
// inputs (the waveform object, length, in-point, colour or size) changes.
class WaveformPicture {
public:
    struct Inputs {
        WaveformPtr waveform;
        Duration length{0};
        Duration inPoint{0};
        QRgb color = 0;
        QSize size;
        qreal pixelRatio = 1;

        bool operator==(const Inputs&) const = default;
    };

    // Wider pictures are not kept: their visible columns are drawn directly.
    static constexpr int maxPictureWidth = 8192;

    // Draws the columns [from, to) of the waveform over a w × h area at the painter's origin.
    static void paint(QPainter& painter, const Waveform& waveform, Duration length, Duration inPoint, QColor color,
                      double w, double h, long long from = 0, long long to = -1);

    // The picture of the inputs, drawn again only when they differ from the last ones.
    const QPixmap& picture(const Inputs& inputs);
    int paints() const { return paints_; }

private:
    Inputs inputs_;
    QPixmap pixmap_;
    int paints_ = 0;
};

}  // namespace brivon
