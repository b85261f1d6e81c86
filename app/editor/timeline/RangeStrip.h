#pragma once

#include "audio/Waveform.h"
#include "model/Duration.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace brivon {

// The range editor's strip: the media's waveform (or second ticks), the parts outside the range
// dimmed, the range outlined with a grip at each end, and the playhead while the preview plays.
// A press starts a drag at its x, each move after it is a horizontal step.
class RangeStrip : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor MEMBER backgroundColor_)
    Q_PROPERTY(QColor waveformColor MEMBER waveformColor_)
    Q_PROPERTY(QColor tickColor MEMBER tickColor_)
    Q_PROPERTY(QColor rangeColor MEMBER rangeColor_)
    Q_PROPERTY(QColor playheadColor MEMBER playheadColor_)

public:
    static constexpr int stripHeight = 72;

    explicit RangeStrip(QWidget* parent = nullptr);

    struct Inputs {
        WaveformPtr waveform;
        std::optional<Duration> total;
        Duration start{0};
        Duration end{0};
        // None while the preview is not playing.
        std::optional<Duration> playhead;
    };
    // Repaints only when something drawn changed.
    void setInputs(const Inputs& inputs);

    QSize sizeHint() const override { return {480, stripHeight}; }

signals:
    void dragStarted(double x, double width);
    void dragMoved(double dx, double width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double xOf(Duration d) const;
    void paintWaveform(QPainter& painter) const;
    void paintSecondTicks(QPainter& painter) const;

    Inputs inputs_;
    std::optional<double> lastX_;
    QColor backgroundColor_{0x09, 0x09, 0x0B};
    QColor waveformColor_{0x43, 0xD6, 0x9D};
    QColor tickColor_{0xA8, 0xA8, 0xB0};
    QColor rangeColor_{0x42, 0xC8, 0xF5};
    QColor playheadColor_{0xFF, 0x4F, 0x64};
};

}  // namespace brivon
