/*
 * Keeps a microphone button and an optional meter in step with the audio input state held in the
 * container. State changes, reparenting and showing all lead to refresh(), which reads the state
 * afresh and derives icon, colour, meter and tooltip from it. The click handler only asks for the
 * toggle; the new look arrives through the subscription.
 */
#include "AudioInputButton.h"

#include "AudioMeter.h"
#include "BlendColour.h"
#include "ToggleAudioInput.h"
#include "audio/AudioInputController.h"
#include "l10n/AppLocalizations.h"
#include "l10n/LocalizationScope.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace brivon {

namespace {

constexpr int micIconSize = 20;
constexpr int meterHeight = 16;
constexpr QRgb beatRed = 0xFFFF4F64;

}  // namespace

AudioInputButton::AudioInputButton(state::Container& container, bool showMeter, QWidget* parent)
    : QWidget(parent), container_(container), showMeter_(showMeter) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    button_ = new QToolButton(this);
    button_->setAutoRaise(true);
    button_->setIconSize(QSize(micIconSize, micIconSize));
    button_->setProperty("compact", true);
    connect(button_, &QToolButton::clicked, this, [this] { toggleAudioInput(this, container_); });
    meter_ = new AudioMeter(meterHeight, this);
    meter_->hide();
    row->addWidget(button_);
    row->addWidget(meter_);
    // The callback uses the button and the meter, so it is registered after both exist. The
    // refresh() that follows draws the first icon.
    inputSubscription_ = container_.listen(audioInputProvider, [this](const AudioInputState&) { refresh(); });
    refresh();
}

bool AudioInputButton::event(QEvent* event) {
    // Placed in a view tree, or shown there, the widget takes the tree's language.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) refresh();
    return QWidget::event(event);
}

void AudioInputButton::refresh() {
    const AudioInputState input = container_.read(audioInputProvider);
    const bool on = input.status == AudioInputStatus::on;
    // With no sample to be had, a default one stands in, so the code below need not test for it.
    const AudioSignals sample = input.signalsOf(QString()).value_or(AudioSignals{});
    QRgb colour = brivonColors::onSurfaceVariant;
    // With the meter the icon stays in the primary colour. Without it the beat sets the mix: 0
    // gives the primary colour, 1 the full red, 0.5 halfway between.
    if (on) colour = showMeter_ ? brivonColors::primary
                                : blendColour(QColor::fromRgba(brivonColors::primary), QColor::fromRgba(beatRed), sample.beat).rgba();
    // Samples may differ while the icon does not, so it is rebuilt only when its state or colour
    // changes. The null test makes the first call draw even if both match the initial fields.
    if (on != on_ || colour != colour_ || button_->icon().isNull()) {
        on_ = on;
        colour_ = colour;
        button_->setIcon(brivonIcon(on ? QStringLiteral("mic-filled") : QStringLiteral("mic"), colour));
    }
    meter_->setVisible(on && showMeter_);
    if (on && showMeter_) meter_->setSignals(sample);
    // Outside a localization scope the texts stay as they are; a later ParentChange or Show event
    // tries again.
    if (const auto l10n = LocalizationScope::nearest(this)) {
        const QString tip = on ? l10n->audioInputTurnOff() : l10n->audioInputTurnOn();
        button_->setToolTip(tip);
        button_->setAccessibleName(tip);
    }
}

}  // namespace brivon
