/*
 * Shows a menu for the keyframes that share a moment and reports one decision, either an easing or
 * the removal. The constructor lists the keyed properties and adds the rows through addOption();
 * pressing a row stores its choice and accepts the dialog. A menu dismissed without a press leaves
 * the choice empty. The keyframes themselves are not changed here, so the caller has to carry out
 * the result.
 */
#include "KeyframeMenu.h"

#include "TimelineTime.h"
#include "widgets/ListRow.h"
#include "l10n/AppLocalizations.h"
#include "theme/BrivonColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <cstdlib>

namespace brivon {

namespace {

constexpr int menuWidth = 320;
constexpr int optionHeight = 44;

constexpr int markSize = 18;

// A ring, filled in the accent colour for the current choice.
QPixmap radioMark(bool on, qreal ratio) {
    // Allocated in device pixels but drawn in logical ones: at a ratio of 2 the pixmap is 36
    // pixels wide, while the painter still works on 18.
    QPixmap pixmap(QSize(markSize, markSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ring = QColor::fromRgba(on ? brivonColors::primary : brivonColors::onSurfaceVariant);
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    // The ring is 14 wide and its pen of 2 straddles the edge, so it covers 1 to 17 and is not cut
    // off at the border.
    painter.drawEllipse(QRectF(2, 2, markSize - 4, markSize - 4));
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ring);
        // A dot of 7, from 5.5 to 12.5, centred in the ring.
        painter.drawEllipse(QRectF(5.5, 5.5, markSize - 11, markSize - 11));
    }
    return pixmap;
}

}  // namespace

// The distance counts in both directions and the bound is included: around 1000 ms, keyframes at
// 980 and 1020 are kept and one at 1021 is not.
std::vector<Keyframe> KeyframeMenu::keyframesNear(const std::vector<Keyframe>& keyframes, Duration t) {
    std::vector<Keyframe> near;
    for (const Keyframe& k : keyframes)
        if (std::llabs((k.time - t).count()) <= sameTimeWindow.count()) near.push_back(k);
    return near;
}

KeyframeMenu::KeyframeMenu(const std::vector<Keyframe>& keyframes, Duration time, QWidget* parent) : QDialog(parent) {
    const auto l10n = AppLocalizations::of(this);
    setModal(true);
    setMinimumWidth(menuWidth);
    const QString title = l10n->timelineKeyframeAt(timelineTime::clock(time));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 12);
    layout->setSpacing(0);
    auto* heading = new QLabel(title, this);
    heading->setProperty("textStyle", QStringLiteral("titleMedium"));
    auto* props = new QLabel(this);
    props->setProperty("textStyle", QStringLiteral("caption"));
    props->setWordWrap(true);
    QStringList labels;
    for (const Keyframe& k : keyframes) labels << k.prop.label(*l10n);
    props->setText(labels.join(QStringLiteral(", ")));
    auto* top = new QVBoxLayout;
    top->setContentsMargins(24, 0, 24, 12);
    top->setSpacing(4);
    top->addWidget(heading);
    top->addWidget(props);
    layout->addLayout(top);

    // Needs a list that is not empty. The first keyframe alone decides which easing is marked,
    // even when the others have different ones.
    const Interpolation current = keyframes.front().easing;
    for (const Interpolation easing : {Interpolation::linear, Interpolation::easeIn, Interpolation::easeOut,
                                       Interpolation::easeInOut, Interpolation::hold})
        addOption(interpolationLabel(easing, *l10n), easing == current, easing, false);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addSpacing(4);
    layout->addWidget(divider);
    layout->addSpacing(4);
    addOption(l10n->timelineRemoveKeyframe(), false, Remove{}, true);
}

// Appends to the dialog's layout, so the constructor must have installed it first, and rows appear
// in the order of the calls.
void KeyframeMenu::addOption(const QString& title, bool current, Choice choice, bool destructive) {
    auto* row = new ListRow(
        [this, choice] {
            // Stored before accept(), so the choice is there when the dialog reports that it
            // closed.
            choice_ = choice;
            accept();
        },
        this);
    row->setFixedHeight(optionHeight);
    // The visible text sits in a child label, so the row needs the name itself for screen readers.
    row->setAccessibleName(title);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(24, 0, 24, 0);
    line->setSpacing(12);
    // The destructive row is an action and not one of the easings, so it gets no radio mark.
    if (!destructive) {
        auto* mark = new QLabel(row);
        mark->setPixmap(radioMark(current, row->devicePixelRatioF()));
        line->addWidget(mark);
    }
    auto* text = new QLabel(title, row);
    // name() gives the colour as #rrggbb, a form style sheets accept.
    if (destructive) text->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(brivonColors::error).name()));
    line->addWidget(text, 1);
    layout()->addWidget(row);
}

}  // namespace brivon
