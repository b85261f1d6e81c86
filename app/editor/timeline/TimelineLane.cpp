/*
 * Paints one timeline row and turns pointer gestures on it into calls of the operations it was
 * given. display() replaces the clips, keyframe times and scale together; painting and hit testing
 * both derive their boxes from these through blockRect and diamondRect, so what is seen and what
 * is hit agree. A press first records what it landed on, and the tap, long press and drag that
 * follow act on that record. The lane changes no clip or keyframe itself: the owner applies the
 * operation and calls display() again.
 */
#include "TimelineLane.h"

#include "LaneWaveforms.h"
#include "PointerGesture.h"
#include "TimelineTime.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

constexpr double cornerRadius = 6;
constexpr double waveformRadius = 5;
constexpr int labelFontPixels = 12;
constexpr int labelPadding = 2;
constexpr double gripWidth = 3;
constexpr double gripHeight = 14;
constexpr double diamondHalf = 6.5;
constexpr char16_t fadeMark = 0x27CB;

}  // namespace

TimelineLane::TimelineLane(LaneWaveforms& waveforms, LaneOperations operations, QWidget* parent)
    : QWidget(parent), waveforms_(waveforms), operations_(std::move(operations)) {
    setFixedHeight(laneHeight);
    // The tap and long press handlers ignore their own point and use what pressed() stored, so a
    // small slip of the pointer does not change the target. The double tap and the right click
    // look at their own point instead.
    gesture_ = new PointerGesture(
        this, {.press = [this](QPoint p) { pressed(p); },
               .tap =
                   [this](QPoint) {
                       if (pressedDiamond_) {
                           operations_.seek(*pressedDiamond_);
                       } else if (pressedClip_) {
                           operations_.select(*pressedClip_);
                       }
                   },
               .doubleTap =
                   [this](QPoint p) {
                       // Here a block counts before a diamond, the reverse of pressed(): a double
                       // tap on a diamond lying over a block edits the block. On a diamond over
                       // empty lane it does nothing, so no clip is added by accident.
                       if (const LaneClip* clip = blockAt(p)) {
                           operations_.edit(clip->id);
                       } else if (!diamondAt(p)) {
                           operations_.addAt(p.x());
                       }
                   },
               .longPress =
                   [this](QPoint) {
                       if (pressedDiamond_) {
                           operations_.keyframeMenu(*pressedDiamond_);
                       } else if (pressedClip_) {
                           operations_.edit(*pressedClip_);
                       }
                   },
               .secondaryTap =
                   [this](QPoint p, QPoint) {
                       // A right click on a block does nothing; on a diamond it opens the menu.
                       if (const std::optional<Duration> time = diamondAt(p)) operations_.keyframeMenu(*time);
                   },
               .dragStart = [this](QPoint start) { dragStarted(start); },
               .dragUpdate = [this](double dx, QPoint) { dragUpdated(dx); }});
}

void TimelineLane::display(std::vector<LaneClip> clips, std::vector<Duration> keyframes, double pxPerSecond, double width,
                        const std::optional<QString>& selectedClip) {
    // This can run in the middle of a drag, because the drag's own operations change the scene.
    // The press record therefore holds an id and a time, not pointers into these lists.
    clips_ = std::move(clips);
    keyframes_ = std::move(keyframes);
    pxPerSecond_ = pxPerSecond;
    selectedClip_ = selectedClip;
    // Pictures of clips that have gone are dropped.
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        const bool kept = std::any_of(clips_.begin(), clips_.end(), [&](const LaneClip& c) { return c.id == it.key(); });
        it = kept ? std::next(it) : pictures_.erase(it);
    }
    setFixedWidth(timelineTime::pixelWidth(width));
    update();
}

QRectF TimelineLane::blockRect(const LaneClip& clip) const {
    const double left = timelineTime::x(clip.start, pxPerSecond_);
    // The right edge is capped at the farthest drawable x. If the start lies beyond it too, the
    // difference turns negative and the minimum width below takes over. A clip 5 pixels long is
    // likewise drawn, and hit, at 12.
    const double right = std::min(left + timelineTime::x(clip.length, pxPerSecond_), timelineTime::farthestX);
    const double w = std::max<double>(minBlockWidth, right - left);
    return {left, blockTop, w, blockHeight};
}

// Centred on the keyframe's time and placed just above the border line: 40 - 1 - 18 puts the top
// at 21 and the bottom at 39, where the border row starts.
QRectF TimelineLane::diamondRect(Duration time) const {
    return {timelineTime::x(time, pxPerSecond_) - diamondBox / 2.0, double(laneHeight - 1 - diamondBox), diamondBox, diamondBox};
}

// With w = 100, x = 11 trims the start, 12 to 88 moves and 89 trims the end. At w = 36 any x
// moves, because two zones of 12 would leave too little to grab in between.
TimelineLane::DragMode TimelineLane::dragModeAt(double x, double w) {
    if (w > bareWidth && x < trimZone) return DragMode::trimStart;
    if (w > bareWidth && x > w - trimZone) return DragMode::trimEnd;
    return DragMode::move;
}

int TimelineLane::waveformPaints() const {
    // Counts the pictures still held, so the sum falls when display() drops one.
    int paints = 0;
    for (const WaveformPicture& picture : pictures_) paints += picture.paints();
    return paints;
}

// Searches from the back, because paintEvent draws from the front and the last block ends up on
// top. The pointer goes into clips_ and holds until the next display().
const LaneClip* TimelineLane::blockAt(QPointF position) const {
    for (auto clip = clips_.rbegin(); clip != clips_.rend(); ++clip)
        if (blockRect(*clip).contains(position)) return &*clip;
    return nullptr;
}

std::optional<Duration> TimelineLane::diamondAt(QPointF position) const {
    for (auto time = keyframes_.rbegin(); time != keyframes_.rend(); ++time)
        if (diamondRect(*time).contains(position)) return *time;
    return std::nullopt;
}

// A diamond wins over the block beneath it, and at most one of the two records is set. A press on
// empty lane clears both.
void TimelineLane::pressed(QPoint position) {
    pressedDiamond_ = diamondAt(position);
    const LaneClip* clip = pressedDiamond_ ? nullptr : blockAt(position);
    pressedClip_ = clip ? std::optional<QString>(clip->id) : std::nullopt;
}

void TimelineLane::dragStarted(QPoint start) {
    if (pressedDiamond_) {
        dragOrigin_ = dragAt_ = *pressedDiamond_;
        dragTotal_ = 0;
        return;
    }
    // A drag that began on empty lane is left alone here and in dragUpdated.
    if (!pressedClip_) return;
    const auto clip = std::find_if(clips_.begin(), clips_.end(), [&](const LaneClip& c) { return c.id == *pressedClip_; });
    if (clip == clips_.end()) return;
    const QRectF box = blockRect(*clip);
    // The mode is fixed once, from where the drag began inside the block. Deciding it again at
    // each step would let a trim turn into a move as the block changes size.
    mode_ = dragModeAt(start.x() - box.left(), box.width());
    operations_.select(*pressedClip_);
}

void TimelineLane::dragUpdated(double dx) {
    if (pressedDiamond_) {
        // The keyframes go from where the drag began by its whole distance, so that steps too small
        // to move them on their own add up.
        dragTotal_ += dx;
        // A drag left past the start stops at zero: from 1 s, 80 pixels back at 40 pixels per
        // second would give -1 s. The total still counts the overshoot, so the pointer has to come
        // back by as much.
        const Duration target = std::max(Duration(0), dragOrigin_ + timelineTime::at(dragTotal_, pxPerSecond_));
        // dragAt_ advances only when the move took effect, so that the next step looks for the
        // keyframes where they really are.
        if (target != dragAt_ && operations_.keyframeMove(dragAt_, target)) dragAt_ = target;
        return;
    }
    // Blocks get the step since the last update, not the whole distance as keyframes do.
    if (!pressedClip_) return;
    switch (mode_) {
    case DragMode::trimStart: operations_.trimStart(*pressedClip_, dx); return;
    case DragMode::trimEnd: operations_.trimEnd(*pressedClip_, dx); return;
    case DragMode::move: operations_.move(*pressedClip_, dx); return;
    }
}

void TimelineLane::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect exposed = event->rect();
    painter.fillRect(QRect(exposed.left(), laneHeight - 1, exposed.width(), 1), borderColor_);
    painter.setRenderHint(QPainter::Antialiasing);
    // Blocks come first and diamonds after them, so that diamonds lie on top, as pressed()
    // assumes. Boxes are widened to whole pixels before the test, so a partly covered edge is not
    // skipped.
    for (const LaneClip& clip : clips_)
        if (blockRect(clip).toAlignedRect().intersects(exposed)) paintBlock(painter, clip, exposed);
    for (const Duration time : keyframes_)
        if (diamondRect(time).toAlignedRect().intersects(exposed)) paintDiamond(painter, time);
}

void TimelineLane::paintBlock(QPainter& painter, const LaneClip& clip, const QRect& exposed) {
    const QRectF box = blockRect(clip);
    const bool selected = selectedClip_ == clip.id;
    QColor fill = QColor::fromRgba(clip.color);
    fill.setAlphaF(selected ? 0.55 : 0.3);
    painter.setPen(QPen(selected ? textColor_ : QColor::fromRgba(clip.color), 1));
    painter.setBrush(fill);
    // Inset by half a pixel, so that the one-pixel outline falls on whole pixels and stays sharp.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    if (box.width() <= bareWidth) return;

    if (!clip.path.isEmpty()) {
        // Without a waveform the block is drawn plain; the panel repaints the lanes when one
        // arrives.
        if (const WaveformPtr waveform = waveforms_.of(clip.path)) {
            painter.save();
            QPainterPath rounded;
            rounded.addRoundedRect(box, waveformRadius, waveformRadius);
            painter.setClipPath(rounded);
            painter.translate(box.topLeft());
            const QSize size(static_cast<int>(std::floor(box.width())), blockHeight);
            // A picture is kept per clip id and handed everything its look depends on. Size and
            // pixel ratio are among them, so zooming or changing screens is noticed.
            if (size.width() <= WaveformPicture::maxPictureWidth) {
                const QPixmap& picture = pictures_[clip.id].picture({.waveform = waveform,
                                                                    .length = clip.length,
                                                                    .inPoint = clip.inPoint,
                                                                    .color = clip.color,
                                                                    .size = size,
                                                                    .pixelRatio = devicePixelRatioF()});
                painter.drawPixmap(0, 0, picture);
            } else {
                // Too wide to keep: only the exposed columns are drawn.
                const auto from = static_cast<long long>(std::floor(exposed.left() - box.left()));
                // QRect::right() is the last column inside, hence the 1. For a block at 100 and
                // exposed columns 250 to 349, the range is 150 to 250 in the block's own
                // coordinates.
                const auto to = static_cast<long long>(std::ceil(exposed.right() + 1 - box.left()));
                WaveformPicture::paint(painter, *waveform, clip.length, clip.inPoint, QColor::fromRgba(clip.color),
                                       size.width(), size.height(), from, to);
            }
            painter.restore();
        }
    }

    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(textColor_);
        // Each grip is centred in its 12-pixel trim zone, 4.5 pixels in from the zone's edge, so
        // it marks the place where dragModeAt trims.
        const double gripTop = box.top() + (blockHeight - gripHeight) / 2;
        for (const double slot : {box.left(), box.right() - trimZone})
            painter.drawRoundedRect(QRectF(slot + (trimZone - gripWidth) / 2, gripTop, gripWidth, gripHeight), 2, 2);
    }
    QFont small = font();
    small.setPixelSize(labelFontPixels);
    painter.setFont(small);
    painter.setPen(textColor_);
    const QRectF text = box.adjusted(trimZone + labelPadding, 0, -(trimZone + labelPadding), 0);
    QString label = clip.label;
    // No carried font has the fade mark; a slash stands in for it there.
    if (!painter.fontMetrics().inFontUcs4(fadeMark)) label.replace(QString(QChar(fadeMark)), QStringLiteral("/"));
    // The text keeps 14 pixels clear at both ends, so a block of 100 leaves 72 for the label
    // before it is shortened.
    const QString shown = painter.fontMetrics().elidedText(label, Qt::ElideRight, static_cast<int>(text.width()));
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

void TimelineLane::paintDiamond(QPainter& painter, Duration time) {
    const QPointF centre = diamondRect(time).center();
    const QPointF points[] = {centre + QPointF(0, -diamondHalf), centre + QPointF(diamondHalf, 0),
                              centre + QPointF(0, diamondHalf), centre + QPointF(-diamondHalf, 0)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(diamondColor_);
    painter.drawPolygon(points, 4);
}

}  // namespace brivon
