/*
 * Wraps an output view in a widget that keeps the picture at the output's aspect ratio. Layouts
 * ask heightForWidth() for the height, and resizeEvent() then fits the view into whatever slot was
 * granted. State and video players pass straight through to the view, while the ratio and the
 * height limit stay here and request a new layout when they change.
 */
#include "LivePreview.h"

#include "show/DerivedScenes.h"
#include "show/OutputModeNotifier.h"
#include "show/PlaybackNotifier.h"
#include "render/OutputView.h"
#include "state/Container.h"

#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

constexpr double previewCorner = 14;

}  // namespace

LivePreview::LivePreview(std::shared_ptr<RenderContext> context, QWidget* parent)
    : QWidget(parent), view_(new OutputView(std::move(context), this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag on the size policy, layouts would not ask heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LivePreview::setAspectRatio(double ratio) {
    // The ratio is a divisor in heightForWidth() and resizeEvent(), so zero, negative and
    // non-finite values leave the previous one in place.
    if (!std::isfinite(ratio) || ratio <= 0 || ratio == ratio_) return;
    ratio_ = ratio;
    updateGeometry();
}

void LivePreview::setState(OutputStatePtr state) {
    view_->setState(std::move(state));
}

void LivePreview::setVideoPlayers(VideoPlayers players) {
    view_->setVideoPlayers(std::move(players));
}

const OutputStatePtr& LivePreview::state() const {
    return view_->state();
}

void LivePreview::setMaximumPictureHeight(int height) {
    if (height == maxHeight_) return;
    maxHeight_ = height;
    updateGeometry();
}

int LivePreview::heightForWidth(int width) const {
    return std::min(maxHeight_, int(std::round(width / ratio_)));
}

QSize LivePreview::sizeHint() const {
    return {640, heightForWidth(640)};
}

void LivePreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The picture fits the slot at the output's ratio, centred.
    QSize fitted(width(), int(std::round(width() / ratio_)));
    // A slot of 900 x 400 at 16:9 would need 506 of height, so the height rules instead: 711 x
    // 400, placed 94 from the left.
    if (fitted.height() > height()) fitted = QSize(int(std::round(height() * ratio_)), height());
    const QRect box(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    view_->setGeometry(box);
    QPainterPath rounded;
    // The mask is in the view's own coordinates, hence the origin at 0,0 rather than at the box's
    // position.
    rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box.size())), previewCorner, previewCorner);
    view_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

void showEditedOutput(LivePreview& preview, state::Container& container) {
    const ScenePtr resolved = container.read(editorResolvedProvider);
    // The first output sets the shape; a scene without outputs keeps the ratio used so far.
    if (!resolved->outputs.empty()) preview.setAspectRatio(resolved->outputs.front()->aspectRatio());
    preview.setState(OutputState::make({.scene = resolved,
                                        .mode = container.read(outputModeProvider),
                                        .playing = container.read(playbackProvider).playing}));
}

}  // namespace brivon
