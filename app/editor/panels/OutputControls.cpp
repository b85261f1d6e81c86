/*
 * Builds a bar whose buttons write to the playback and output mode notifiers and never restyle
 * themselves. Their new look comes back through the subscriptions and the display signal, which
 * lead to refresh(), and that reads everything anew from the container. The container is held by
 * reference and must outlive the bar. playing_ remembers which transport state was drawn last, so
 * that clock ticks can be told from a real start or pause.
 */
#include "OutputControls.h"

#include "BlackoutButton.h"
#include "ConnectionDot.h"
#include "show/OutputModeNotifier.h"
#include "show/PlaybackNotifier.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "platform/DisplayProvider.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace brivon {

namespace {

constexpr int square = OutputControls::barHeight;
constexpr QRgb pauseRed = 0xFFE5484D;
// Below this the labels cannot be read at any size.
constexpr int flexibleMinimum = 88;

// Hands the button over to the bar: from here on the parent owns it, and any size it had is
// replaced by 64 × 64.
QWidget* squareSlot(QWidget* button, QWidget* parent) {
    button->setParent(parent);
    button->setFixedSize(square, square);
    return button;
}

}  // namespace

OutputControls::OutputControls(state::Container& container, QWidget* leading, QWidget* trailing, QWidget* parent)
    : QWidget(parent), container_(container) {
    dot_ = new ConnectionDot(10, this);
    transport_ = new FitTextButton(this);
    transport_->setFixedHeight(square);
    transport_->setMinimumWidth(flexibleMinimum);
    transport_->setIconSide(24);
    testPattern_ = new QToolButton(this);
    testPattern_->setFixedSize(square, square);
    testPattern_->setIconSize(QSize(26, 26));
    blackout_ = new BlackoutButton(square, this);
    blackout_->setMinimumWidth(flexibleMinimum);

    connect(transport_, &QPushButton::clicked, this, [this] {
        PlaybackNotifier& playback = container_.notifier(playbackProvider);
        // Asks for the state at the moment of the click instead of trusting playing_, which only
        // says what was drawn last.
        if (container_.read(playbackProvider).playing)
            playback.pause();
        else
            playback.play();
    });
    connect(testPattern_, &QToolButton::clicked, this,
            [this] { container_.notifier(outputModeProvider).toggle(OutputMode::testPattern); });
    connect(blackout_, &QPushButton::clicked, this,
            [this] { container_.notifier(outputModeProvider).toggle(OutputMode::blackout); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 12);
    row->setSpacing(8);
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    if (leading)
        row->addWidget(squareSlot(leading, this));
    else
        row->addStretch();
    row->addWidget(transport_, 1);
    row->addWidget(testPattern_);
    row->addWidget(blackout_, 1);
    if (trailing) row->addWidget(squareSlot(trailing, this));

    // The handles are members because the listeners capture this. The final refresh() gives the
    // first look, if a localization scope can already be reached.
    modeSubscription_ = container_.listen(outputModeProvider, [this](OutputMode) { refresh(); });
    playbackSubscription_ = container_.listen(playbackProvider, [this](const PlaybackState& state) {
        // The clock publishes every 16 ms while playing; only the flag matters here.
        if (state.playing != playing_) refresh();
    });
    l10nSubscription_ = container_.listen(l10nProvider, [this](const auto&) { refresh(); });
    displayConnection_ = connect(container_.read(displayProvider).get(), &DisplayChannel::changed, this, &OutputControls::refresh);
    refresh();
}

OutputControls::~OutputControls() {
    // Cut by hand before the members go. QObject would drop the connection only in its own
    // destructor, after the subscriptions and the rest of this class are already gone.
    disconnect(displayConnection_);
}

bool OutputControls::event(QEvent* event) {
    // The scope is looked up from this widget, so a bar built without a parent finds its texts
    // only once it is put into the window. Both events repeat the attempt.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) refresh();
    return QWidget::event(event);
}

void OutputControls::paintEvent(QPaintEvent*) {
    // Covers the margins and the gaps between the buttons too, where no child paints.
    QPainter(this).fillRect(rect(), QColor::fromRgba(brivonColors::surfaceLowest));
}

void OutputControls::refresh() {
    const auto l10n = LocalizationScope::nearest(this);
    // Without a scope nothing is updated, playing_ included, so a later playback change is still
    // compared with what is really on screen.
    if (!l10n) return;
    dot_->setConnected(container_.read(displayProvider)->isConnected());

    // Must be stored here, since the playback listener compares against it. If it went stale, each
    // tick would refresh the whole bar, or a pause would go unnoticed.
    playing_ = container_.read(playbackProvider).playing;
    transport_->setButtonIcon(brivonIcon(playing_ ? QStringLiteral("pause") : QStringLiteral("play"),
                                   playing_ ? brivonColors::onSurface : brivonColors::onPrimary));
    transport_->setLabel(playing_ ? l10n->outputPauseLabel() : l10n->outputPlayLabel());
    transport_->setAccessibleName(transport_->text());
    // name() gives the colour as #rrggbb without its alpha, so 0xFFE5484D becomes #e5484d in the
    // style sheet.
    transport_->setLook(playing_ ? QStringLiteral("background-color: %1; color: #F5F5F7; border: none; border-radius: 14px;")
                                       .arg(QColor::fromRgba(pauseRed).name())
                                 : QStringLiteral("background-color: #42C8F5; color: #09090B; border: none; border-radius: 14px;"));

    // One mode value drives both buttons, so the test pattern and BLACKOUT can never look on
    // together; when the mode is neither of the two, both look off.
    const OutputMode mode = container_.read(outputModeProvider);
    const bool pattern = mode == OutputMode::testPattern;
    testPattern_->setToolTip(l10n->outputTestPattern());
    testPattern_->setAccessibleName(l10n->outputTestPattern());
    testPattern_->setIcon(brivonIcon(pattern ? QStringLiteral("test-grid-filled") : QStringLiteral("test-grid"),
                                     pattern ? brivonColors::onPrimary : brivonColors::onSurface));
    testPattern_->setStyleSheet(pattern ? QStringLiteral("QToolButton { background-color: #42C8F5; border: none; border-radius: 14px; }")
                                        : QStringLiteral("QToolButton { background-color: transparent; border: 1px solid #41434C; "
                                                         "border-radius: 14px; }"));
    testPattern_->setProperty("on", pattern);
    blackout_->setOn(mode == OutputMode::blackout);
}

}  // namespace brivon
