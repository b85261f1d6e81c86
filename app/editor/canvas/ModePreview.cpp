/*
 * Paints what the outputs would show in a given mode through the output renderer and, in blackout,
 * writes a caption over the result. The state handed to the renderer is cached between calls and
 * rebuilt when the mode or the scene object changes.
 */
#include "ModePreview.h"

#include <QFont>
#include <QPainter>

namespace brivon {

OutputStatePtr ModePreview::stateFor(OutputMode mode, const ScenePtr& resolved) {
    return OutputState::make({.scene = resolved, .mode = mode, .playing = false});
}

void ModePreview::paint(QPainter& painter, const QSizeF& size, OutputMode mode, const ScenePtr& resolved,
                        const VideoPlayers& players, const QString& caption) {
    // The renderer fades between states it tells apart by identity: keep the state while its
    // inputs stay.
    if (!state_ || state_->mode != mode || state_->scene != resolved) state_ = stateFor(mode, resolved);
    renderer_.paint(painter, size, state_, players);
    if (mode != OutputMode::blackout) return;
    // The caption's font and pen must not carry over into what the caller draws next.
    painter.save();
    QFont font = painter.font();
    font.setPixelSize(captionPixelSize);
    font.setLetterSpacing(QFont::AbsoluteSpacing, captionLetterSpacing);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(captionColour));
    painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, caption);
    painter.restore();
}

}  // namespace brivon
