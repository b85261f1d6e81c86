/*
 * Edits a clip through a working copy, with one touched flag for each field. A control's callback
 * converts and limits the value, then calls change(), which replaces the working copy, sets the
 * flag and calls refresh() to bring all controls back in line with it. New content enters through
 * setContent() and takes the same route. At the end applyTo() lays only the flagged fields over
 * the clip it is given, so edits made to other fields elsewhere in the meantime are kept.
 */
#include "ClipDialog.h"

#include "TimelineTime.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/ValueSlider.h"
#include "l10n/AppLocalizations.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brivon {

namespace {

constexpr int clipDialogWidth = 440;
constexpr double minLengthSeconds = 0.2;
constexpr double noMediaLimitSeconds = 600;
// Bounds for speeds that arrive outside the slider's own 0.25 to 4, so a value of 6 is kept and 20
// becomes 8.
constexpr double minSpeed = 0.1;
constexpr double maxSpeed = 8.0;

using timelineTime::seconds;

ValueSlider* slider(const QString& label, double min, double max, const QString& unit, int decimals, double value,
                    std::function<void(double)> changed, QWidget* parent, std::optional<double> step = std::nullopt) {
    return new ValueSlider({.label = label, .min = min, .max = max, .unit = unit, .decimals = decimals, .step = step},
                           value, std::move(changed), nullptr, parent);
}

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("textStyle", QStringLiteral("caption"));
    label->setWordWrap(true);
    return label;
}

}  // namespace

// lengthLimit() is called while the rows are being built and reads working_ and startLimit_, so
// both must be set in the initialiser list.
ClipDialog::ClipDialog(const Clip& clip, Duration startLimit, QWidget* parent)
    : QDialog(parent), working_(clip), startLimit_(seconds(startLimit)) {
    const auto l10n = AppLocalizations::of(this);
    auto* layout = beginEditDialog(*this, clipDialogWidth, clip.name.value_or(clip.paint->defaultName(*l10n)), 10);
    // The dialog takes the height its rows ask for as the media block comes and goes.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const QString s = QStringLiteral("s");
    const auto duration = [](double v) { return timelineTime::fromSeconds(v); };
    start_ = slider(l10n->rangeStartLabel(), 0, startLimit_, s, 1, seconds(clip.start), [this, duration](double v) {
        // The conversion can come back empty; the change is then dropped and the working copy
        // keeps its last good value.
        if (const auto d = duration(v)) change(start, {.start = *d});
    }, this);
    // The maximum is never below the minimum: with only 0.1 s of media left the range becomes 0.2
    // to 0.2 instead of turning upside down.
    length_ = slider(l10n->rangeDurationLabel(), minLengthSeconds, std::max(minLengthSeconds, lengthLimit()), s, 1,
                     seconds(clip.length), [this, duration](double v) {
                         // std::clamp passes NaN through, since comparisons with it are false, so
                         // it has to be caught first.
                         if (std::isnan(v)) return;
                         // The limit is worked out anew on each change because loop, trim, speed
                         // and content can move it after the slider was built. The inner max also
                         // keeps the bounds in order, which std::clamp requires.
                         const double limited = std::clamp(v, minLengthSeconds, std::max(minLengthSeconds, lengthLimit()));
                         if (const auto d = duration(limited)) change(length, {.length = *d});
                     }, this);
    fadeIn_ = slider(l10n->timelineFadeIn(), 0, 10, s, 1, seconds(clip.fadeIn), [this, duration](double v) {
        if (const auto d = duration(v)) change(fadeIn, {.fadeIn = *d});
    }, this);
    fadeOut_ = slider(l10n->timelineFadeOut(), 0, 10, s, 1, seconds(clip.fadeOut), [this, duration](double v) {
        if (const auto d = duration(v)) change(fadeOut, {.fadeOut = *d});
    }, this);
    opacity_ = slider(l10n->propOpacity(), 0, 100, QStringLiteral("%"), 0, clip.opacity * 100, [this](double v) {
        // The slider works in percent and the clip in fractions: 75 is stored as 0.75, and 130
        // ends at 1.0.
        if (!std::isnan(v)) change(opacity, {.opacity = std::clamp(v / 100, 0.0, 1.0)});
    }, this);
    // The fixed-size column takes its width from its rows.
    start_->setMinimumWidth(clipDialogWidth - 48);
    for (QWidget* row : {static_cast<QWidget*>(start_), static_cast<QWidget*>(length_), static_cast<QWidget*>(fadeIn_),
                         static_cast<QWidget*>(fadeOut_), static_cast<QWidget*>(opacity_)})
        layout->addWidget(row);

    media_ = new QWidget(this);
    auto* mediaLayout = new QVBoxLayout(media_);
    mediaLayout->setContentsMargins(0, 4, 0, 0);
    mediaLayout->setSpacing(10);
    auto* divider = new QFrame(media_);
    divider->setFrameShape(QFrame::HLine);
    mediaLayout->addWidget(divider);
    mediaText_ = note(QString(), media_);
    mediaLayout->addWidget(mediaText_);
    // The range of 0 to 1 only holds until refresh() puts in the real media duration.
    trim_ = slider(l10n->timelineStartTrim(), 0, 1, s, 1, seconds(clip.trimStart), [this, duration](double v) {
        if (const auto d = duration(v)) change(trim, {.trimStart = *d});
    }, media_);
    speed_ = slider(l10n->timelineSpeed(), 0.25, 4, QStringLiteral("×"), 2, clip.speed, [this](double v) {
        if (!std::isnan(v)) change(speed, {.speed = std::clamp(v, minSpeed, maxSpeed)});
    }, media_, 0.25);
    loop_ = new ToggleSwitch(media_);
    // Checked before connecting, so that the stored state does not pass through change() and set
    // the loop flag.
    loop_->setChecked(clip.loop);
    loop_->setAccessibleName(l10n->timelineLoopToEnd());
    connect(loop_, &ToggleSwitch::toggled, this, [this](bool on) { change(loop, {.loop = on}); });
    auto* loopRow = new QHBoxLayout;
    loopRow->setContentsMargins(0, 0, 0, 0);
    auto* loopLabel = new QLabel(l10n->timelineLoopToEnd(), media_);
    loopLabel->setWordWrap(true);
    loopRow->addWidget(loopLabel, 1);
    loopRow->addWidget(loop_);
    mediaLayout->addWidget(trim_);
    mediaLayout->addWidget(speed_);
    mediaLayout->addLayout(loopRow);
    volume_ = slider(l10n->timelineVideoVolume(), 0, 100, QStringLiteral("%"), 0, clip.volume * 100, [this](double v) {
        if (!std::isnan(v)) change(volume, {.volume = std::clamp(v / 100, 0.0, 1.0)});
    }, media_);
    speedNote_ = note(l10n->timelineSpeedNote(), media_);
    mediaLayout->addWidget(volume_);
    mediaLayout->addWidget(speedNote_);
    layout->addWidget(media_);

    content_ = new QPushButton(this);
    content_->setProperty("variant", QStringLiteral("outlined"));
    // Keeps Enter in a text field from pressing this button, as a dialog's auto-default buttons
    // can be.
    content_->setAutoDefault(false);
    connect(content_, &QPushButton::clicked, this, [this] {
        // Without a picker set, the button does nothing; calling an empty std::function would
        // throw.
        if (picker_) picker_(*this);
    });
    layout->addSpacing(4);
    layout->addWidget(content_);

    buttons_ = makeEditButtons(*this, choice_, l10n->deleteButton());
    layout->addSpacing(4);
    layout->addLayout(buttons_.row);
    // Comes last because it writes to widgets from all the rows above. It also gives the content
    // button its text and hides the media block when there is no duration.
    refresh();
}

bool ClipDialog::touched() const {
    // A flag is never cleared, so moving a slider and putting it back still counts as touched.
    return std::any_of(std::begin(touched_), std::end(touched_), [](bool t) { return t; });
}

double ClipDialog::lengthLimit() const {
    // A looping clip repeats its media, so the media's length no longer bounds it and the start
    // limit is used instead.
    if (working_.loop) return startLimit_;
    if (const std::optional<Duration> most = working_.maxLength()) return seconds(*most);
    return noMediaLimitSeconds;
}

void ClipDialog::change(Field field, const Clip::Changes& changes) {
    // copyWith() leaves working_ as it is and returns a new clip, which is then copied over it.
    working_ = *working_.copyWith(changes);
    touched_[field] = true;
    refresh();
}

void ClipDialog::setContent(PaintSourcePtr paint, std::optional<Duration> mediaDuration) {
    Clip next = *working_.copyWith({.paint = std::move(paint), .trimStart = Duration(0)});
    // Assigned directly, so that an empty duration also clears the one of the previous content.
    next.mediaDuration = mediaDuration;
    working_ = std::move(next);
    // Qualified because the parameter `paint` hides the enumerator of the same name.
    touched_[Field::paint] = true;
    // The reset trim must be flagged too; otherwise applyTo() would keep the old trim and start
    // the new media partway in.
    touched_[trim] = true;
    refresh();
}

void ClipDialog::refresh() {
    const auto l10n = AppLocalizations::of(this);
    const double limit = std::max(minLengthSeconds, lengthLimit());
    // The range goes before the value, so that the slider gets the length with the limit that
    // belongs to the current working copy.
    length_->setRange(minLengthSeconds, limit);
    const std::pair<ValueSlider*, double> shown[] = {{start_, seconds(working_.start)},
                                                     {length_, seconds(working_.length)},
                                                     {fadeIn_, seconds(working_.fadeIn)},
                                                     {fadeOut_, seconds(working_.fadeOut)},
                                                     {opacity_, working_.opacity * 100},
                                                     {trim_, seconds(working_.trimStart)},
                                                     {speed_, working_.speed},
                                                     {volume_, working_.volume * 100}};
    for (const auto& [control, value] : shown) control->setValue(value);

    const bool hasMedia = working_.mediaDuration.has_value();
    media_->setVisible(hasMedia);
    if (hasMedia) {
        mediaText_->setText(l10n->videoInFile(timelineTime::secondsText(*working_.mediaDuration)));
        trim_->setRange(0, seconds(*working_.mediaDuration));
        // setChecked() emits toggled when the state differs, which would run change() from inside
        // refresh() and flag a field the user did not touch.
        loop_->blockSignals(true);
        loop_->setChecked(working_.loop);
        loop_->blockSignals(false);
        // Only a video file has a sound of its own.
        const bool videoFile = working_.paint->kind() == PaintKind::video;
        volume_->setVisible(videoFile);
        speedNote_->setVisible(videoFile && working_.speed != 1.0);
    }
    content_->setText(l10n->contentOf(working_.paint->defaultName(*l10n)));
}

ClipPtr ClipDialog::applyTo(const Clip& current) const {
    Clip next = current;
    // Copies one field by its member pointer, and only when its flag is set.
    const auto take = [&](Field field, auto member) {
        if (touched_[field]) next.*member = working_.*member;
    };
    take(start, &Clip::start);
    take(length, &Clip::length);
    take(fadeIn, &Clip::fadeIn);
    take(fadeOut, &Clip::fadeOut);
    take(opacity, &Clip::opacity);
    take(trim, &Clip::trimStart);
    take(speed, &Clip::speed);
    take(loop, &Clip::loop);
    take(volume, &Clip::volume);
    // Paint and duration travel together under one flag. They are taken before the trim is limited
    // below, so the trim is measured against the new media.
    if (touched_[Field::paint]) {
        next.paint = working_.paint;
        next.mediaDuration = working_.mediaDuration;
    }
    // Typed values outside their ranges are brought back into them; untouched ones stay as stored.
    if (touched_[start]) next.start = std::max(next.start, Duration(0));
    // A new length also limits a fade that was not touched: cutting a clip to 3 s brings a stored
    // fade of 5 s down to 3 s.
    if (touched_[fadeIn] || touched_[length]) next.fadeIn = std::clamp(next.fadeIn, Duration(0), next.length);
    if (touched_[fadeOut] || touched_[length]) next.fadeOut = std::clamp(next.fadeOut, Duration(0), next.length);
    if (touched_[trim]) {
        next.trimStart = std::max(next.trimStart, Duration(0));
        // With 10 s of media, a trim of 12 s becomes 10 s; without a known duration there is no
        // upper bound.
        if (next.mediaDuration) next.trimStart = std::min(next.trimStart, *next.mediaDuration);
    }
    return Clip::make(std::move(next));
}

}  // namespace brivon
