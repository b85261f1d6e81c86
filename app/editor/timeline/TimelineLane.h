#pragma once

#include "LaneClip.h"
#include "LaneOperations.h"
#include "WaveformPicture.h"

#include <QColor>
#include <QHash>
#include <QWidget>

#include <optional>
#include <vector>

namespace brivon {

class LaneWaveforms;
class PointerGesture;

// The lane of a layer or a file track: the clips as blocks (label, trim grips while selected,
// the waveform of an audio clip) and, on a layer, a diamond for every keyframe time. Its gestures
// end in the operations it was given: a tap selects a block, a double tap or long press edits it,
// a drag trims within 12 pixels of a wide block's ends and moves it elsewhere; a diamond seeks
// on a tap, moves its keyframes on a drag and opens their menu on a long press or right click; a
// double tap on the empty lane adds there. It is painted, not built of child widgets.
class TimelineLane : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor borderColor MEMBER borderColor_)
    Q_PROPERTY(QColor textColor MEMBER textColor_)
    Q_PROPERTY(QColor diamondColor MEMBER diamondColor_)

public:
    static constexpr int laneHeight = 40;
    static constexpr int blockTop = 4;
    static constexpr int blockHeight = 32;
    static constexpr int minBlockWidth = 12;
    static constexpr int trimZone = 12;
    // Blocks at most this wide show no label, grips or waveform, and only move.
    static constexpr int bareWidth = 36;
    static constexpr int diamondBox = 18;

    enum class DragMode { trimStart = -1, move = 0, trimEnd = 1 };

    TimelineLane(LaneWaveforms& waveforms, LaneOperations operations, QWidget* parent = nullptr);

    // The row's clips and keyframe times, scale, content width and selected clip.
    void display(std::vector<LaneClip> clips, std::vector<Duration> keyframes, double pxPerSecond, double width,
              const std::optional<QString>& selectedClip);

    const std::vector<LaneClip>& clips() const { return clips_; }
    const std::vector<Duration>& keyframeTimes() const { return keyframes_; }
    // A block's box on the lane, and a diamond's.
    QRectF blockRect(const LaneClip& clip) const;
    QRectF diamondRect(Duration time) const;
    // The drag mode a drag starting at x within a block of width w takes.
    static DragMode dragModeAt(double x, double w);
    // How often a waveform picture was drawn.
    int waveformPaints() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The top-most block under the point, or none.
    const LaneClip* blockAt(QPointF position) const;
    std::optional<Duration> diamondAt(QPointF position) const;
    void paintBlock(QPainter& painter, const LaneClip& clip, const QRect& exposed);
    void paintDiamond(QPainter& painter, Duration time);

    void pressed(QPoint position);
    void dragStarted(QPoint start);
    void dragUpdated(double dx);

    LaneWaveforms& waveforms_;
    LaneOperations operations_;
    PointerGesture* gesture_;
    std::vector<LaneClip> clips_;
    std::vector<Duration> keyframes_;
    double pxPerSecond_ = 40;
    std::optional<QString> selectedClip_;
    QHash<QString, WaveformPicture> pictures_;

    // What the current press landed on.
    std::optional<QString> pressedClip_;
    std::optional<Duration> pressedDiamond_;
    DragMode mode_ = DragMode::move;
    // A keyframe drag: where its keyframes were when it began, where they are and how far it went.
    Duration dragOrigin_{0};
    Duration dragAt_{0};
    double dragTotal_ = 0;

    QColor borderColor_ = QColor::fromRgba(0xFF2C2D33);
    QColor textColor_ = QColor::fromRgba(0xFFF5F5F7);
    QColor diamondColor_ = QColor::fromRgba(0xFFF2C14E);
};

}  // namespace brivon
