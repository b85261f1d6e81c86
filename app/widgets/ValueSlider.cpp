/*
 * Ties a slider and a number field to one value and sends the user's changes to a target that says
 * which item they belong to. Slider moves are sent at once; typed text goes through submit, which
 * parses it first. Values from the caller come in through setValue, which moves the thumb silently
 * and leaves the text alone when the open edit does not allow it. shownText_ records what the row
 * itself wrote into the field, so that submit can tell it from the user's text.
 */
#include "ValueSlider.h"

#include "ElidedLabel.h"
#include "FieldEdit.h"
#include "OutsidePressUnfocus.h"
#include "WheelOnlyWithFocus.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace brivon {

namespace {

constexpr int fieldWidth = 76;
constexpr int inlineLabelWidth = 72;
constexpr int inlineLabelWidthWithLeading = 60;
// Positions of a continuous slider.
constexpr int continuousPositions = 10000;
constexpr int unitGap = 6;
// QLineEdit's own space on each side of its text.
constexpr int lineEditTextMargin = 2;

// The width the field's text gets inside its frame, padding, text margins (the unit) and cursor.
int textRoom(const QLineEdit& field) {
    // Filled in the way QLineEdit fills its own style option, whose initStyleOption is protected,
    // so that the style answers with the rectangle the field really uses.
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.rect = field.rect();
    option.lineWidth = field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field);
    const QMargins margins = field.textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * lineEditTextMargin - 1;
}

}  // namespace

ValueSlider::ValueSlider(Config config, double value, std::function<void(double)> onChanged, QWidget* leading,
                         QWidget* parent)
    : QWidget(parent), config_(std::move(config)), value_(value),
      aim_([set = std::move(onChanged)] { return Target{QString(), set}; }) {
    label_ = new ElidedLabel(config_.label, this);
    label_->setProperty("textStyle", QStringLiteral("secondary"));

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setAccessibleName(config_.label);
    slider_->setFocusPolicy(Qt::NoFocus);
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        // With a range of 0 to 10 and a step of 0.5 there are 20 positions, so position 7 gives
        // 3.5.
        const double next = config_.min + (config_.max - config_.min) * position / positions();
        value_ = next;
        // Text being typed is left alone, though the slider's value still goes out.
        if (!edit_->editing()) putText(format(next, config_.decimals));
        if (const Target target = aim_(); target.set) target.set(next);
    });

    shownText_ = format(value, config_.decimals);
    field_ = new QLineEdit(shownText_, this);
    field_->setProperty("dense", true);
    field_->setFixedWidth(fieldWidth);
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field_->setAccessibleName(config_.label);
    field_->installEventFilter(this);
    WheelOnlyWithFocus::install(slider_, field_);
    new OutsidePressUnfocus(field_);
    // The target is kept when an edit begins, so a number typed for one item still goes to it if
    // the row shows another by the time it is submitted.
    edit_ = new FieldEdit(field_, {.begin = [this] { editTarget_ = aim_(); },
                                   .submit = [this] { submit(); },
                                   .refresh = [this] { showValue(); }});
    connect(field_, &QLineEdit::returnPressed, this, &ValueSlider::submit);
    unit_ = new QLabel(config_.unit, field_);
    unit_->setProperty("textStyle", QStringLiteral("secondary"));
    // The unit lies over the field, so clicks on it have to reach the field below.
    unit_->setAttribute(Qt::WA_TransparentForMouseEvents);
    unit_->setVisible(!config_.unit.isEmpty());
    unit_->installEventFilter(this);
    placeUnit();

    if (config_.inlineLayout) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        if (leading) row->addWidget(leading);
        label_->setFixedWidth(leading ? inlineLabelWidthWithLeading : inlineLabelWidth);
        row->addWidget(label_);
        row->addWidget(slider_, 1);
        row->addWidget(field_);
    } else {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* top = new QHBoxLayout;
        top->setSpacing(8);
        if (leading) top->addWidget(leading);
        top->addWidget(label_, 1);
        top->addWidget(field_);
        column->addLayout(top);
        column->addWidget(slider_);
    }
    if (leading) leading->setParent(this);
    // Positions the thumb with signals blocked, so building the row reports no change.
    placeThumb();
}

// The edit goes first: a focused field loses its focus as it is destroyed, after this row.
ValueSlider::~ValueSlider() {
    delete edit_;
}

void ValueSlider::aimWith(Aim aim) {
    aim_ = std::move(aim);
    // The aim is called at once and must be ready to answer. Remembering its item keeps the next
    // setValue from taking the same item for another one.
    item_ = aim_().item;
}

void ValueSlider::setValue(double value) {
    QString item = aim_().item;
    const bool another = item != item_;
    item_ = std::move(item);
    value_ = value;
    placeThumb();
    // During a submit the stored value is shown back even if the edit would not allow it;
    // otherwise the edit decides, knowing whether the item has changed.
    if (submitting_ || edit_->mayShow(another)) showValue();
}

void ValueSlider::showValue() {
    putText(format(value_, config_.decimals));
}

void ValueSlider::putText(const QString& text) {
    // Text written by the row passes through here so that shownText_ stays in step; submit depends
    // on it.
    shownText_ = text;
    // Setting an equal text would still move the cursor and clear the undo history.
    if (field_->text() != text) field_->setText(text);
}

void ValueSlider::setLabel(const QString& label) {
    label_->setFullText(label);
    slider_->setAccessibleName(label);
    field_->setAccessibleName(label);
}

int ValueSlider::labelWidthHint() const {
    // Applies the style sheet first, so the width is measured in the final font.
    label_->ensurePolished();
    return label_->sizeHint().width();
}

void ValueSlider::setLabelWidth(int width) {
    // In the stacked layout the label stretches beside the field and keeps no fixed width.
    if (config_.inlineLayout) label_->setFixedWidth(width);
}

void ValueSlider::setRange(double min, double max) {
    if (min == config_.min && max == config_.max) return;
    config_.min = min;
    config_.max = max;
    // The value is not clamped to the new range; just the thumb is.
    placeThumb();
    fitField();
}

void ValueSlider::fitField() {
    // The field keeps its width unless the range's widest number would be cut (16384 px).
    const QFontMetrics metrics = field_->fontMetrics();
    // Both ends are measured, as the smaller number can be the wider one: -100 against 50.
    int widest = std::max(metrics.horizontalAdvance(format(config_.min, config_.decimals)),
                          metrics.horizontalAdvance(format(config_.max, config_.decimals)));
    if (config_.largestTyped)
        widest = std::max(widest, metrics.horizontalAdvance(format(*config_.largestTyped, config_.decimals)));
    // What the field's width loses to frame, padding, unit and cursor. With 30 px of it, a number
    // 58 px wide needs 88 px, more than the usual 76.
    const int chrome = field_->width() - textRoom(*field_);
    const int width = std::max(fieldWidth, widest + chrome);
    if (field_->width() != width) field_->setFixedWidth(width);
}

int ValueSlider::divisions() const {
    // 0 stands for a continuous slider. Written as a negated comparison, the test catches a NaN
    // step as well as zero and negative ones.
    if (!config_.step || !(*config_.step > 0)) return 0;
    // Rounded because the quotient can fall just short: 0.3 / 0.1 comes out slightly below 3 and
    // would be cut to 2.
    return static_cast<int>(std::lround((config_.max - config_.min) / *config_.step));
}

int ValueSlider::positions() const {
    const int stops = divisions();
    return stops > 0 ? stops : continuousPositions;
}

QString ValueSlider::format(double value, int decimals) {
    return QString::number(value, 'f', std::max(decimals, 0));
}

std::optional<double> ValueSlider::parse(const QString& text) {
    QString number = text.trimmed();
    number.replace(u',', u'.');
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

void ValueSlider::placeThumb() {
    // Without this the move would come back through valueChanged and replace the value with its
    // rounded position: 33.333 on a continuous 0 to 100 slider would turn into 33.33 and be sent
    // out.
    const QSignalBlocker blocker(slider_);
    slider_->setRange(0, positions());
    const double span = config_.max - config_.min;
    // std::clamp needs its bounds in order, so a reversed range is sorted first. value_ keeps a
    // number outside the range while the thumb stands at the end.
    const double shown = std::isfinite(value_) ? std::clamp(value_, std::min(config_.min, config_.max), std::max(config_.min, config_.max)) : config_.min;
    // A range of no width would divide by zero.
    const double fraction = span != 0 ? (shown - config_.min) / span : 0;
    slider_->setValue(static_cast<int>(std::lround(fraction * positions())));
}

void ValueSlider::submit() {
    // Enter on the number the row put there changes nothing (it may be older than the value, kept
    // while the field had the focus): the field shows the value again. A text put there otherwise
    // goes to the item shown.
    if (!edit_->editing() && field_->text() == shownText_) {
        showValue();
        return;
    }
    // Chosen before finish is called: an open edit hands over the target kept at its start and
    // leaves that slot empty, and text without an edit goes to the current one.
    const Target target = edit_->editing() ? std::exchange(editTarget_, {}) : aim_();
    edit_->finish();
    const std::optional<double> typed = parse(field_->text());
    // Unreadable text is replaced by the value and nothing is sent.
    if (!typed) {
        showValue();
        return;
    }
    // Just the text is rounded: with one decimal, 1.234 shows as 1.2 but is sent as 1.234. The
    // slider's range does not limit it either.
    putText(format(*typed, config_.decimals));
    // The row holds the number until the caller shows back what it stored (a caller that keeps
    // numbers as typed shows nothing back).
    if (target.item == item_) {
        // Skipped when the row has moved on to another item, whose value must stay its own.
        value_ = *typed;
        placeThumb();
    }
    // Lets a setValue called from within set write to the field.
    submitting_ = true;
    if (target.set) target.set(*typed);
    submitting_ = false;
}

void ValueSlider::placeUnit() {
    if (config_.unit.isEmpty()) return;
    // Measured in the font the style sheet gives the unit, once it has it.
    const int width = unit_->sizeHint().width();
    // The right margin keeps the number clear of the unit. Setting it only on a change matters
    // because this also runs on each resize of the field, and fitField can resize it.
    if (field_->textMargins().right() != width + unitGap) {
        field_->setTextMargins(0, 0, width + unitGap, 0);
        fitField();
    }
    const QRect inside = field_->contentsRect();
    // right() is the last pixel inside, hence the + 1: with a last pixel of 75 and a unit 14 px
    // wide, the unit starts at 56 and leaves 6 px after it.
    unit_->setGeometry(inside.right() - width - unitGap + 1, inside.top(), width, inside.height());
}

bool ValueSlider::eventFilter(QObject* watched, QEvent* event) {
    // The filter just watches and returns false, so both widgets still handle their events. A new
    // font changes the unit's width and with it the room left for the number.
    if (watched == unit_) {
        if (event->type() == QEvent::Polish || event->type() == QEvent::FontChange) placeUnit();
        return false;
    }
    if (watched != field_) return false;
    if (event->type() == QEvent::Polish || event->type() == QEvent::FontChange ||
               event->type() == QEvent::StyleChange) {
        fitField();
    } else if (event->type() == QEvent::Resize) {
        placeUnit();
    }
    return false;
}

}  // namespace brivon
