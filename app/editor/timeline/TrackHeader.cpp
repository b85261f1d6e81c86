/*
 * Shows one timeline row's head and reports presses on it as signals, changing no track or layer
 * itself. The constructor makes just the name label and the gesture handling; the first display
 * call learns whether the row is a layer or a track and builds the matching layout. Later calls
 * refresh the same widgets from the new row, then retranslate sets the texts and paintEvent draws
 * the selection and the bottom line.
 */
#include "TrackHeader.h"

#include "PointerGesture.h"
#include "TimelineLane.h"
#include "widgets/ElidedLabel.h"
#include "editor/panels/LayerThumbnail.h"
#include "l10n/AppLocalizations.h"
#include "theme/BrivonIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace brivon {

namespace {

constexpr int thumbnailHeight = 22;

QToolButton* compactButton(int iconSize, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setProperty("compact", true);
    button->setAutoRaise(true);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setStyleSheet(QStringLiteral("QToolButton { qproperty-iconSize: %1px %1px; }").arg(iconSize));
    return button;
}

}  // namespace

TrackHeader::TrackHeader(state::Container& container, bool compact, QWidget* parent)
    : QWidget(parent), container_(container), compact_(compact) {
    setFixedHeight(TimelineLane::laneHeight);
    name_ = new ElidedLabel(QString(), this);
    name_->setProperty("textStyle", QStringLiteral("bodySmall"));
    gesture_ = new PointerGesture(this, {.tap = [this](QPoint) { emit tapped(); },
                                         .longPress = [this](QPoint) { emit menuRequested(); },
                                         .secondaryTap = [this](QPoint, QPoint) { emit menuRequested(); }});
}

// The first row fixes the header's kind: later rows must be of the same kind, since mute_ exists
// only for a header without a layer and row.track is then read unchecked. A row therefore needs a
// layer or a track.
void TrackHeader::display(const TimelineRow& row, bool selected) {
    // Read before row_ is overwritten; an empty row_ is the sign that no layout has been built
    // yet.
    const bool firstShow = !row_.layer && !row_.track;
    row_ = row;
    selected_ = selected;
    if (firstShow) {
        auto* layout = new QHBoxLayout(this);
        // The one pixel at the bottom keeps the children off the line that paintEvent draws there.
        layout->setContentsMargins(8, 0, 8, 1);
        layout->setSpacing(8);
        if (row.layer) {
            thumbnail_ = new LayerThumbnail(container_, row.layer, thumbnailHeight, this);
            layout->addWidget(thumbnail_);
        } else {
            mute_ = compactButton(18, this);
            connect(mute_, &QToolButton::clicked, this, &TrackHeader::muteClicked);
            layout->addWidget(mute_);
        }
        layout->addWidget(name_, 1);
        if (row.track && !compact_) {
            remove_ = compactButton(16, this);
            remove_->setIcon(brivonIcon(QStringLiteral("close")));
            connect(remove_, &QToolButton::clicked, this, &TrackHeader::removeClicked);
            layout->addWidget(remove_);
        }
    }
    if (thumbnail_) thumbnail_->setLayer(row.layer);
    // A live input shows mic-off when muted and input-socket when not; other tracks show
    // volume-off or volume-up.
    if (mute_) {
        const bool live = row.isLiveInput();
        const bool muted = row.track->muted;
        mute_->setIcon(brivonIcon(live ? (muted ? QStringLiteral("mic-off") : QStringLiteral("input-socket"))
                                       : (muted ? QStringLiteral("volume-off") : QStringLiteral("volume-up"))));
    }
    retranslate();
    update();
}

bool TrackHeader::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) retranslate();
    return QWidget::event(event);
}

void TrackHeader::retranslate() {
    // Show and parent events can arrive before the first display, when there is no row to name.
    if (!row_.layer && !row_.track) return;
    const auto l10n = AppLocalizations::of(this);
    const QString name = row_.name(*l10n);
    // Setting the name only when it differs spares the label needless work on repeated calls.
    if (name_->fullText() != name) name_->setFullText(name);
    if (mute_) {
        const QString tip = row_.track->muted ? l10n->timelineUnmute() : l10n->timelineMute();
        mute_->setToolTip(tip);
        mute_->setAccessibleName(tip);
    }
    if (remove_) {
        remove_->setToolTip(l10n->timelineRemoveTrack());
        remove_->setAccessibleName(l10n->timelineRemoveTrack());
    }
}

void TrackHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The selection is filled first, so the bottom line stays visible on a selected row.
    if (selected_) painter.fillRect(rect(), selectedColor_);
    painter.fillRect(QRect(0, height() - 1, width(), 1), borderColor_);
}

}  // namespace brivon
