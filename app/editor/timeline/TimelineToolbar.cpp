/*
 * Builds one row of buttons and labels, keeps the buttons in a map under their actions, and turns
 * each click into the one signal triggered. The compact flag decides in the constructor which
 * actions get a button; later code looks them up in the map. State comes in by two paths: display
 * takes a whole View and updates the controls, while showTime touches just the time label. Both
 * return early when what they would show is already there. Tips depend on the stored view, so
 * retranslate runs after a new view as well as on show and parent changes.
 */
#include "TimelineToolbar.h"

#include "TimelineTime.h"
#include "l10n/AppLocalizations.h"
#include "theme/BrivonIcons.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace brivon {

namespace {

using Action = TimelineToolbar::Action;

// Written as 0xAARRGGBB: the leading FF makes these colours opaque.
constexpr QRgb loopOn = 0xFF42C8F5;
constexpr QRgb recordOn = 0xFFFF4F64;
constexpr QRgb lengthGrey = 0xFFA8A8B0;
// The face the application carries has digits of one width, so the time does not shake.
const QString figuresFamily = QStringLiteral("DejaVu Sans");

}  // namespace

// The order of the addButton calls is the order on screen, since each one appends to row_. Other
// methods rely on play, loop, record and expand being added in both forms, and on more being added
// in the compact one.
TimelineToolbar::TimelineToolbar(bool compact, QWidget* parent) : QWidget(parent), compact_(compact) {
    setFixedHeight(barHeight);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(8, 1, 4, 0);
    row_->setSpacing(compact ? 0 : 2);
    if (!compact) addButton(Action::previousMarker, QStringLiteral("skip-previous"));
    addButton(Action::play, QStringLiteral("play"));
    addButton(Action::stop, QStringLiteral("stop"));
    if (!compact) addButton(Action::nextMarker, QStringLiteral("skip-next"));
    addButton(Action::loop, QStringLiteral("repeat"));
    addButton(Action::record, QStringLiteral("record"));
    row_->addSpacing(8);
    time_ = new QLabel(this);
    QFont figures = font();
    // Without this family the label keeps the widget's own, whose digits may differ in width.
    if (QFontDatabase::hasFamily(figuresFamily)) figures.setFamily(figuresFamily);
    figures.setPixelSize(16);
    figures.setWeight(QFont::Medium);
    time_->setFont(figures);
    row_->addWidget(time_);
    if (!compact) {
        length_ = new QLabel(this);
        QFont small = figures;
        small.setPixelSize(12);
        small.setWeight(QFont::Normal);
        length_->setFont(small);
        // name() leaves out the alpha and gives #a8a8b0, a form the style sheet can read.
        length_->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(lengthGrey).name()));
        row_->addWidget(length_);
    }
    // The stretch takes the spare width, so whatever is added after it sits at the right end.
    row_->addStretch(1);
    if (!compact) {
        addButton(Action::selectRange, QStringLiteral("crop"));
        addButton(Action::removeClip, QStringLiteral("delete"));
        addButton(Action::addClip, QStringLiteral("plus"));
        addButton(Action::split, QStringLiteral("scissors"));
        addButton(Action::addMarker, QStringLiteral("marker-add"));
        addButton(Action::addAudioTrack, QStringLiteral("music-note"));
        addButton(Action::zoomOut, QStringLiteral("zoom-out"), 20);
        addButton(Action::zoomIn, QStringLiteral("zoom-in"), 20);
    } else {
        addButton(Action::more, QStringLiteral("more-vert"));
    }
    addButton(Action::expand, QStringLiteral("chevron-down"));
    // Gives the label its first text, 00:00.0, before a playhead time has been told.
    showTime(Duration(0));
}

// Needs row_ to exist already. The button is a child of the toolbar and is deleted with it;
// buttons_ holds plain pointers and owns nothing.
QToolButton* TimelineToolbar::addButton(Action action, const QString& icon, int iconSize) {
    auto* button = new QToolButton(this);
    const int side = compact_ ? 32 : 40;
    button->setFixedSize(side, side);
    button->setProperty("iconButton", true);
    // A click leaves the keyboard focus with the widget that has it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(brivonIcon(icon));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setStyleSheet(QStringLiteral("QToolButton { qproperty-iconSize: %1px %1px; }").arg(iconSize));
    // setStyleSheet replaces the whole earlier sheet, so this one has to repeat the icon size.
    // Half the side as radius makes a circle: 40 gives 20, 32 gives 16.
    if (action == Action::play)
        button->setStyleSheet(QStringLiteral("QToolButton { background-color: #42C8F5; border-radius: %1px; border: none; "
                                             "qproperty-iconSize: %2px %2px; }")
                                  .arg(side / 2)
                                  .arg(iconSize));
    connect(button, &QToolButton::clicked, this, [this, action] { emit triggered(action); });
    row_->addWidget(button);
    buttons_[action] = button;
    return button;
}

// If the button found is at index 12, the gap goes in at 12 and pushes it to 13; the controls then
// go in at 13, between gap and button. A second call would add another gap and widget, not replace
// the first.
void TimelineToolbar::setTrailing(QWidget* controls) {
    const int at = row_->indexOf(buttons_.at(compact_ ? Action::more : Action::expand));
    row_->insertSpacing(at, 8);
    row_->insertWidget(at + 1, controls);
}

QToolButton* TimelineToolbar::button(Action action) const {
    const auto found = buttons_.find(action);
    return found == buttons_.end() ? nullptr : found->second;
}

void TimelineToolbar::display(const View& view) {
    // shown_ lets the first call through even when its view equals the default view_; otherwise
    // the length and the state icons would stay unset.
    if (shown_ && view == view_) return;
    shown_ = true;
    view_ = view;
    // Does nothing for an action without a button in this form. When visible is left out, the
    // button's visibility stays as it was.
    const auto set = [this](Action action, bool enabled, std::optional<bool> visible = std::nullopt) {
        if (QToolButton* b = button(action)) {
            b->setEnabled(enabled);
            if (visible) b->setVisible(*visible);
        }
    };
    set(Action::previousMarker, view.hasMarkers);
    set(Action::nextMarker, view.hasMarkers);
    set(Action::selectRange, true, view.clipSelected);
    set(Action::removeClip, true, view.clipSelected);
    set(Action::addClip, view.canAddClip);
    set(Action::split, view.clipSelected);
    // Play, loop, record and expand have a button in both forms, so the lookups from here on take
    // no null test.
    button(Action::play)->setIcon(brivonIcon(view.playing ? QStringLiteral("pause") : QStringLiteral("play"), 0xFF09090B));
    button(Action::loop)->setIcon(brivonIcon(QStringLiteral("repeat"), view.loop ? loopOn : brivonColors::icon));
    button(Action::loop)->setProperty("current", view.loop);
    button(Action::record)->setIcon(brivonIcon(QStringLiteral("record"), view.recording ? recordOn : brivonColors::icon));
    button(Action::expand)->setIcon(
        brivonIcon(view.expanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-up")));
    if (length_) length_->setText(QStringLiteral(" / ") + timelineTime::clock(view.length));
    // Has to come after view_ is stored, because the tips of play, record and expand are picked
    // from it.
    retranslate();
}

// Compares texts rather than times, so ticks that round to the same tenth leave the label alone:
// 65.31 s and 65.34 s both read 01:05.3.
void TimelineToolbar::showTime(Duration time) {
    const QString text = timelineTime::clock(time);
    if (text == shownTime_) return;
    shownTime_ = text;
    time_->setText(text);
}

// The localizations are looked up through this widget, so the tips are fetched again once it has a
// new parent or is shown. The event still goes on to QWidget.
bool TimelineToolbar::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) retranslate();
    return QWidget::event(event);
}

void TimelineToolbar::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    const std::pair<Action, QString> tips[] = {
        {Action::previousMarker, l10n->timelinePreviousMarker()},
        {Action::play, view_.playing ? l10n->rangePauseTooltip() : l10n->rangePlayTooltip()},
        {Action::stop, l10n->timelineStop()},
        {Action::nextMarker, l10n->timelineNextMarker()},
        {Action::loop, l10n->timelineLoop()},
        {Action::record, view_.recording ? l10n->timelineRecordOn() : l10n->timelineRecordOff()},
        {Action::selectRange, l10n->timelineSelectRange()},
        {Action::removeClip, l10n->timelineRemoveClip()},
        {Action::addClip, l10n->timelineAddClip()},
        {Action::split, l10n->timelineSplit()},
        {Action::addMarker, l10n->timelineAddMarker()},
        {Action::addAudioTrack, l10n->timelineAddAudioTrack()},
        {Action::zoomOut, l10n->timelineZoomOut()},
        {Action::zoomIn, l10n->timelineZoomIn()},
        {Action::more, l10n->timelineMoreActions()},
        {Action::expand, view_.expanded ? l10n->timelineCollapse() : l10n->timelineExpand()}};
    // The table covers both forms; actions without a button are passed over. The tip doubles as
    // the accessible name because the buttons carry an icon and no text.
    for (const auto& [action, tip] : tips)
        if (QToolButton* b = button(action)) {
            b->setToolTip(tip);
            b->setAccessibleName(tip);
        }
}

}  // namespace brivon
