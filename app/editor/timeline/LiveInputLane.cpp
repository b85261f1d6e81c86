/*
 * Draws the lane of a live input track and keeps its meter and its line of text in step with the
 * audio input state. Being given a track, shown or moved to another parent redoes both through
 * refresh(); a change of the input state goes through inputChanged(), which redoes the meter but
 * leaves the text alone while the device's availability stays the same. Both do nothing until
 * display() has brought a track that has an input.
 */
#include "LiveInputLane.h"

#include "PointerGesture.h"
#include "TimelineLane.h"
#include "TimelineTime.h"
#include "audio/AudioInputController.h"
#include "widgets/AudioMeter.h"
#include "widgets/ElidedLabel.h"
#include "l10n/AppLocalizations.h"
#include "state/Container.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace brivon {

namespace {

constexpr QRgb liveRed = 0xFFFF4F64;
constexpr QRgb amber = 0xFFF2C14E;
constexpr QRgb grey = 0xFFA8A8B0;
constexpr int marginX = 8;
constexpr int marginY = 4;
constexpr int meterBarHeight = 14;

}  // namespace

LiveInputLane::LiveInputLane(state::Container& container, std::function<void()> edit, QWidget* parent)
    : QWidget(parent), container_(container) {
    setFixedHeight(TimelineLane::laneHeight);
    meter_ = new AudioMeter(meterBarHeight, this);
    text_ = new ElidedLabel(QString(), this);
    text_->setProperty("textStyle", QStringLiteral("bodySmall"));
    auto* row = new QHBoxLayout(this);
    // The box's own 8 pixels inside the lane's margins.
    row->setContentsMargins(2 * marginX, marginY, 2 * marginX, marginY + 1);
    row->setSpacing(8);
    row->addWidget(meter_);
    row->addWidget(text_, 1);
    gesture_ = new PointerGesture(this, {.doubleTap = [edit = std::move(edit)](QPoint) { edit(); }});
    inputSubscription_ = container_.listen(audioInputProvider, [this](const AudioInputState&) { inputChanged(); });
}

void LiveInputLane::display(AudioTrackPtr track, double width) {
    track_ = std::move(track);
    setFixedWidth(timelineTime::pixelWidth(width));
    refresh();
    update();
}

bool LiveInputLane::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) refresh();
    return QWidget::event(event);
}

void LiveInputLane::refresh() {
    if (!track_ || !track_->input) return;
    const AudioInputState& input = container_.read(audioInputProvider);
    showMeter(input);
    showText(input);
}

// The input is polled many times a second: the line is written again only when the device came
// or went.
void LiveInputLane::inputChanged() {
    if (!track_ || !track_->input) return;
    const AudioInputState& input = container_.read(audioInputProvider);
    showMeter(input);
    // Before the first text is written the remembered state is empty, which differs from both true
    // and false, so the first change always writes the line.
    if (shownUnavailable_ != unavailable(input)) showText(input);
}

// The device's status counts only while the input as a whole is on; an "unavailable" left over
// from before it was switched off is ignored.
bool LiveInputLane::unavailable(const AudioInputState& input) const {
    return input.status == AudioInputStatus::on && input.sourceStatus.value(track_->id) == QLatin1String("unavailable");
}

void LiveInputLane::showMeter(const AudioInputState& input) {
    const std::optional<AudioSignals> sample = input.signalsOf(track_->id);
    // Without a sample the meter is hidden rather than drawn at zero, and the label, which has the
    // stretch, takes its place.
    meter_->setVisible(sample.has_value());
    if (sample) meter_->setSignals(*sample);
}

void LiveInputLane::showText(const AudioInputState& input) {
    const auto l10n = AppLocalizations::of(this);
    const bool unavailable = this->unavailable(input);
    QString text;
    if (unavailable) {
        text = l10n->timelineDeviceUnavailable();
    } else {
        QStringList parts;
        // Empty parts are dropped so that no separator stands alone: a device "Mic" without a
        // channels label gives the live text, a dot and "Mic".
        for (const QString& part : {track_->input->deviceName, track_->input->channelsLabel()})
            if (!part.isEmpty()) parts << part;
        text = l10n->timelineLiveText();
        if (!parts.isEmpty()) text += QStringLiteral(" · ") + parts.join(QStringLiteral(" · "));
    }
    if (text_->fullText() != text) text_->setFullText(text);
    // A style sheet makes Qt work out the widget's style anew, so it is set only when the colour
    // changes.
    if (shownUnavailable_ != unavailable) {
        shownUnavailable_ = unavailable;
        text_->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(unavailable ? amber : grey).name()));
    }
}

void LiveInputLane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The bottom pixel row is the lane's border; the box below ends one pixel higher than its
    // margin to stay clear of it.
    painter.fillRect(QRect(0, height() - 1, width(), 1), borderColor_);
    if (!track_) return;
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = QColor::fromRgba(liveRed);
    // A muted track keeps its box, only fainter.
    fill.setAlphaF(track_->muted ? 0.04 : 0.1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(marginX, marginY, -marginX, -(marginY + 1)), 8, 8);
}

}  // namespace brivon
