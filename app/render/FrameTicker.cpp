/*
 * Runs a 16 ms timer between paints and calls the update callback when a tick finds something to
 * redraw. A paint is bracketed by aboutToPaint, which notes the players' frame serials, and
 * painted, which adds up the noted serials of the videos shown and starts or stops the timer. tick
 * compares that sum with the present one.
 */
#include "FrameTicker.h"

namespace brivon {

FrameTicker::FrameTicker(std::function<void()> update, QObject* parent) : QObject(parent), update_(std::move(update)) {
    timer_.setInterval(16);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FrameTicker::tick);
}

void FrameTicker::aboutToPaint(const VideoPlayers& players) {
    before_.clear();
    for (const VideoPlayerPtr& player : players)
        if (player) before_.insert(player.get(), player->frameSerial());
}

void FrameTicker::painted(bool animating, const std::vector<QString>& videos, const VideoPlayers& players) {
    animating_ = animating;
    videos_.clear();
    serials_ = 0;
    for (const QString& key : videos)
        if (const VideoPlayerPtr player = players.value(key)) {
            videos_.push_back(player);
            // A player the paint began without counts as unseen: the next tick draws it again.
            serials_ += before_.value(player.get(), 0);
        }
    before_.clear();
    if (animating_ || !videos_.empty())
        timer_.start();
    else
        timer_.stop();
}

void FrameTicker::tick() {
    bool again = animating_;
    quint64 serials = 0;
    for (const VideoPlayerPtr& player : videos_) {
        serials += player->frameSerial();
        again = again || player->value().playing;
    }
    // Noted serials 4 and 7 give 11; when the second player moves to 8 the sum is 12, so a paused
    // video still gets its new picture drawn.
    if (again || serials != serials_) update_();
}

}  // namespace brivon
