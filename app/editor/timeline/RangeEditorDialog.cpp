/*
 * Lets the user pick a start and a length within a media file, with a preview. The selection holds
 * the range, the preview loads and plays the media, and the widgets only show the two. The dialog
 * opens on a spinner while the media loads; loaded() builds the controls once the total length is
 * known. After that, each edit goes into the selection and then through changed(), which clamps it
 * and writes it back to the widgets. Apply stores the result before it closes the dialog, so an
 * accepted dialog has one.
 */
#include "RangeEditorDialog.h"

#include "RangeStrip.h"
#include "RangeVideoView.h"
#include "widgets/BusySpinner.h"
#include "widgets/DialogButtons.h"
#include "widgets/ValueSlider.h"
#include "l10n/AppLocalizations.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

constexpr int rangeDialogWidth = 560;
constexpr int sideMargin = 24;
constexpr int playButtonSize = 48;
const QString arrow = QStringLiteral("  →  ");

// Neither slider's span is under 0.2 s.
constexpr double minSpanSeconds = 0.2;
// Typed numbers beyond any media are held here before they become milliseconds.
constexpr double maxSeconds = 1e9;

// A slider row of the dialog in seconds with one decimal; it reports whole milliseconds. A typed
// number outside the slider passes on, and the selection clamps it.
ValueSlider* makeField(const QString& label, std::function<void(qint64)> changed, QWidget* parent) {
    return new ValueSlider(
        {.label = label, .min = 0, .max = minSpanSeconds, .unit = QStringLiteral("s"), .decimals = 1, .inlineLayout = true}, 0,
        [changed = std::move(changed)](double seconds) {
            // Clamped before rounding, because rounding a number too large for the integer type
            // has no specified result. The largest value, 1e9 s, is 1e12 ms and fits easily.
            changed(std::llround(std::clamp(seconds, -maxSeconds, maxSeconds) * 1000.0));
        },
        nullptr, parent);
}

// Shows the value in its slider, from 0 to the larger of 0.2 s and the limit.
void display(ValueSlider& field, qint64 valueMs, qint64 limitMs) {
    // The span is set first, so the value arrives at a slider that already has its new limit. A
    // limit of 12000 ms gives 0 to 12 s; one of 50 ms gives 0 to 0.2 s.
    field.setRange(0, std::max(minSpanSeconds, static_cast<double>(limitMs) / 1000.0));
    field.setValue(static_cast<double>(valueMs) / 1000.0);
}

}  // namespace

RangeEditorDialog::RangeEditorDialog(const RangeRequest& request, RangePreview::Services services, QWidget* parent)
    : QDialog(parent),
      l10n_(AppLocalizations::of(this)),
      selection_(request.start, request.length),
      preview_(std::make_unique<RangePreview>(
          RangePreview::Media{.path = request.path, .isVideo = request.isVideo, .isAsset = request.isAsset},
          std::move(services))) {
    setWindowTitle(request.title);
    setModal(true);
    setMinimumWidth(rangeDialogWidth);

    auto* heading = new QLabel(request.title, this);
    heading->setProperty("textStyle", QStringLiteral("titleMedium"));

    auto* waiting = new QWidget(this);
    auto* spinner = new BusySpinner(32, waiting);
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->setContentsMargins(0, 48, 0, 48);
    waitingLayout->addWidget(spinner, 0, Qt::AlignCenter);

    auto* ready = new QWidget(this);
    // Stays empty until loaded() fills it, as what goes in depends on the media.
    content_ = new QVBoxLayout(ready);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(12);

    pages_ = new QStackedLayout;
    pages_->addWidget(waiting);
    pages_->addWidget(ready);

    const DialogButtons buttons = makeDialogButtons(*this, l10n_->cancelButton(), l10n_->rangeApplyButton());
    apply_ = buttons.confirm;
    // There is nothing to apply until the total length is known; refresh() then turns the button
    // on.
    apply_->setEnabled(false);
    connect(apply_, &QPushButton::clicked, this, &RangeEditorDialog::apply);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(sideMargin, 24, sideMargin, 16);
    layout->setSpacing(16);
    layout->addWidget(heading);
    layout->addLayout(pages_);
    layout->addLayout(buttons.row);

    // Connected before load() is called, so a signal sent during that call is not missed.
    connect(preview_.get(), &RangePreview::loaded, this, &RangeEditorDialog::loaded);
    connect(preview_.get(), &RangePreview::changed, this, &RangeEditorDialog::refresh);
    preview_->load(request.start);
}

RangeEditorDialog::~RangeEditorDialog() = default;

void RangeEditorDialog::loaded() {
    // Without a total the controls are not built and the spinner page stays up; Cancel is still
    // there to leave by.
    if (const std::optional<Duration> total = preview_->total()) {
        selection_.setTotal(*total);
        buildContent();
        pages_->setCurrentIndex(1);
    }
    changed();
    // The content is taller than the spinner: the dialog grows to hold it.
    adjustSize();
}

void RangeEditorDialog::buildContent() {
    // Audio, or a video whose player is not initialised, gets the controls without a picture. The
    // picture is 512 pixels wide: 560 less a margin of 24 on each side.
    if (const VideoPlayerPtr video = preview_->videoPlayer(); video && video->value().initialised)
        content_->addWidget(new RangeVideoView(video, rangeDialogWidth - 2 * sideMargin, this));

    play_ = new QPushButton(this);
    play_->setFixedSize(playButtonSize, playButtonSize);
    play_->setStyleSheet(QStringLiteral("padding: 0;"));
    play_->setIconSize(QSize(24, 24));
    // Push buttons in a dialog are auto default in Qt, so Enter could otherwise start playback
    // while this button has the focus.
    play_->setAutoDefault(false);
    connect(play_, &QPushButton::clicked, this, &RangeEditorDialog::togglePlay);
    times_ = new QLabel(this);
    times_->setProperty("textStyle", QStringLiteral("bodyMedium"));
    fileLength_ = new QLabel(this);
    fileLength_->setProperty("textStyle", QStringLiteral("caption"));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(play_);
    row->addWidget(times_);
    row->addStretch();
    row->addWidget(fileLength_);
    content_->addLayout(row);

    strip_ = new RangeStrip(this);
    // The strip reports pixels together with its width, and the selection turns them into a change
    // of the range. Playback stops when a drag begins and is not started again afterwards.
    connect(strip_, &RangeStrip::dragStarted, this, [this](double x, double width) {
        selection_.dragStart(x, width);
        preview_->stop();
        changed();
    });
    connect(strip_, &RangeStrip::dragMoved, this, [this](double dx, double width) {
        selection_.dragUpdate(dx, width);
        changed();
    });
    content_->addWidget(strip_);

    startField_ = makeField(
        l10n_->rangeStartLabel(),
        [this](qint64 ms) {
            // The number may lie outside the media; changed() clamps the selection and writes the
            // result back into both fields, as the limit of one can depend on the other.
            selection_.setStartMs(ms);
            changed();
        },
        this);
    lengthField_ = makeField(
        l10n_->rangeDurationLabel(),
        [this](qint64 ms) {
            selection_.setLengthMs(ms);
            changed();
        },
        this);
    content_->addWidget(startField_);
    content_->addWidget(lengthField_);
}

void RangeEditorDialog::changed() {
    // Clamped before anything is shown, so the strip, the times and the fields agree on one range.
    selection_.clamp();
    refresh();
}

void RangeEditorDialog::refresh() {
    apply_->setEnabled(selection_.total().has_value());
    // The strip stands for all the controls: until buildContent() has made them, a change in the
    // preview can update only the Apply button.
    if (!strip_) return;
    const bool playing = preview_->isPlaying();
    const bool canPlay = preview_->canPlay();
    play_->setEnabled(canPlay);
    // Dark on the accent; light on the grey of a disabled button.
    play_->setIcon(brivonIcon(playing ? QStringLiteral("stop") : QStringLiteral("play"),
                              canPlay ? brivonColors::onPrimary : brivonColors::onSurface));
    play_->setToolTip(playing ? l10n_->rangePauseTooltip() : l10n_->rangePlayTooltip());
    // The button has only an icon, so its tooltip also serves as the name for screen readers.
    play_->setAccessibleName(play_->toolTip());
    // While playing, the first time runs with the playback position; otherwise it is the start of
    // the range.
    times_->setText(RangeSelection::format(playing ? preview_->position() : selection_.start()) + arrow +
                    RangeSelection::format(selection_.end()));
    fileLength_->setText(l10n_->rangeFileLength(RangeSelection::format(selection_.total().value_or(Duration(0)))));
    strip_->setInputs({.waveform = preview_->waveform(),
                       .total = selection_.total(),
                       .start = selection_.start(),
                       .end = selection_.end(),
                       .playhead = playing ? std::optional<Duration>(preview_->position()) : std::nullopt});
    display(*startField_, selection_.startMs(), selection_.startLimitMs());
    display(*lengthField_, selection_.lengthMs(), selection_.lengthLimitMs());
}

void RangeEditorDialog::togglePlay() {
    if (preview_->isPlaying()) {
        preview_->stop();
        return;
    }
    // The end is passed as a function, not a value, so that it can be asked for again when the
    // length is edited during playback.
    preview_->play(selection_.start(), [this] { return selection_.end(); });
}

void RangeEditorDialog::apply() {
    const std::optional<Duration> total = selection_.total();
    if (!total) return;
    result_ = RangeResult{.length = selection_.length(), .start = selection_.start(), .total = *total};
    accept();
}

}  // namespace brivon
