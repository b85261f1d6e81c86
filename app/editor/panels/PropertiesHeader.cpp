/*
 * Builds the heading row and both of its marks once, then only toggles and relabels them.
 * Constructed, it has no text and no visible mark: retranslate() supplies the wording and show()
 * picks the mark from the layer's state, and the two can be called in either order.
 */
#include "PropertiesHeader.h"

#include "PropertiesParts.h"
#include "widgets/ColourDot.h"
#include "widgets/KeyframeButton.h"
#include "l10n/AppLocalizations.h"
#include "theme/ThemeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace brivon {

namespace {

constexpr int headerMarkSize = 12;

QPixmap amberDiamond(qreal ratio) {
    // The pixmap has 12 × ratio pixels a side, 24 at ratio 2; setting the ratio lets the painter
    // go on working in 12 logical units.
    QPixmap picture(QSize(headerMarkSize, headerMarkSize) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const double c = headerMarkSize / 2.0;
    QPainterPath diamond;
    // With c = 6 the corners are (6,1), (11,6), (6,11) and (1,6), which leaves one unit free on
    // each side for the smoothed edges.
    diamond.moveTo(c, 1);
    diamond.lineTo(headerMarkSize - 1, c);
    diamond.lineTo(c, headerMarkSize - 1);
    diamond.lineTo(1, c);
    diamond.closeSubpath();
    painter.fillPath(diamond, QColor::fromRgba(KeyframeButton::amber));
    return picture;
}

}  // namespace

PropertiesHeader::PropertiesHeader(QWidget* parent) : QWidget(parent) {
    title_ = styledLabel("overline", this);
    title_->setWordWrap(false);

    recording_ = new QWidget(this);
    auto* dot = new QLabel(recording_);
    dot->setPixmap(colourDotIcon(recordingRed, headerMarkSize - 2).pixmap(headerMarkSize - 2, headerMarkSize - 2));
    recordingText_ = new QLabel(recording_);
    recordingText_->setStyleSheet(QStringLiteral("color: #FF4F64; font-size: 13px; font-weight: 600;"));
    auto* mark = new QHBoxLayout(recording_);
    mark->setContentsMargins(0, 0, 0, 0);
    mark->setSpacing(6);
    mark->addWidget(dot);
    mark->addWidget(recordingText_);
    recording_->hide();

    animated_ = new QLabel(this);
    animated_->setPixmap(amberDiamond(devicePixelRatioF()));
    animated_->hide();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(title_, 1);
    row->addWidget(recording_);
    row->addWidget(animated_);
}

void PropertiesHeader::show(const LayerShown& shown) {
    recording_->setVisible(shown.recording);
    // Recording wins, so the two marks are never both switched on. The layer is looked at only
    // when not recording and must not be null then.
    animated_->setVisible(!shown.recording && shown.layer->isAnimated());
}

void PropertiesHeader::retranslate(const AppLocalizations& l10n) {
    title_->setText(l10n.propertiesHeading());
    recordingText_->setText(l10n.propertiesRecording());
    animated_->setToolTip(l10n.propertiesAnimatedLayer());
    animated_->setAccessibleName(l10n.propertiesAnimatedLayer());
}

}  // namespace brivon
