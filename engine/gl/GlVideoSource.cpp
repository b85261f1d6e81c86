#include "GlVideoSource.h"

#include "render/video/VideoAnchor.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <exception>

namespace brivon {

namespace {

constexpr std::int64_t unknownPositionUs = -(std::int64_t(1) << 62);

}  // namespace

GlVideoSource::GlVideoSource(VideoPlayerPtr player) : player_(std::move(player)) {
    player_->setLooping(true);
    player_->setVolume(0);
    // A file that cannot be played fails its opening: the source simply never has a picture.
    opening_ = player_->initialise();
}

GlVideoSource::~GlVideoSource() {
    stop();
}

float GlVideoSource::rate() const {
    const VideoPlayerValue value = player_->value();
    return value.playing ? static_cast<float>(value.speed) : 0.0f;
}

bool GlVideoSource::seeking() const {
    return player_->seeking();
}

bool GlVideoSource::waiting() const {
    return !stopped_ && waiting_ && !unreadable();
}

bool GlVideoSource::unreadable() const {
    return opening_.isFinished() && !player_->value().initialised;
}

void GlVideoSource::cue(std::optional<std::int64_t> positionUs) {
    // The player drops a cue it has already, and takes one again after it served a seek.
    if (!stopped_) player_->cue(positionUs);
}

void GlVideoSource::setRate(float rate) {
    try {
        if (rate > 0) {
            player_->setSpeed(std::min(rate, fastestRate));
            player_->play();
        } else {
            player_->pause();
        }
    } catch (const std::exception& error) {
        qWarning().noquote() << "[video] velocidade não aplicada:" << error.what();
    }
}

void GlVideoSource::setLooping(bool looping) {
    if (stopped_ || looping == looping_) return;
    looping_ = looping;
    player_->setLooping(looping);
}

void GlVideoSource::sync(std::optional<std::int64_t> positionUs, double speed, bool playing) {
    if (stopped_) return;
    const float wanted =
        playing && speed > 0 ? static_cast<float>(std::min(speed, static_cast<double>(fastestRate))) : 0.0f;
    // Held first: a player still running would run on past a still target while it seeks there.
    if (positionUs && wanted == 0 && rate() > 0) setRate(0);
    stillWaits_ = false;
    seekForOtherTime_ = false;
    if (positionUs) {
        const std::int64_t length = player_->value().durationMs * 1000;
        const std::int64_t target =
            looping_ ? VideoAnchor::withinLoop(*positionUs, length) : VideoAnchor::withinOnce(*positionUs, length);
        const std::int64_t current = player_->positionUs().value_or(unknownPositionUs);
        // A landed seek waits for update to take its picture and restart the player: otherwise
        // frames further apart than the drift allowed seek again at every frame, and nothing ever
        // shows.
        const bool settled = !seeking() && !wasSeeking_;
        bool seek = false;
        if (wanted > 0) {
            stillUs_.reset();
            // Only a running player that loops may count the loop's seam.
            const bool elsewhere = VideoAnchor::distance(current, target, looping_ ? length : 0) >
                                   static_cast<std::uint64_t>(playingDriftUs);
            seek = settled && elsewhere;
            // A new time while a seek for another one runs: that seek's picture is not shown, and
            // this time is sought once it has landed.
            seekForOtherTime_ = !settled && elsewhere;
            if (seekForOtherTime_) waiting_ = true;
        } else {
            // A still one shows exactly the frame of its time: a new still time is sought at once
            // over a running seek under way (whose clock stands at its own target), and once it
            // has settled over a still one, so that times that come faster than seeks land (a
            // scrub) show the pictures on the way; the last one is always sought.
            seek = current != target && (settled || (target != stillUs_ && !stillSeek_));
            stillUs_ = target;
        }
        stillWaits_ = wanted == 0 && !seek && current != target;
        if (seek) {
            player_->seekToUs(target);
            wasSeeking_ = true;
            stillSeek_ = wanted == 0;
            waiting_ = true;
        }
    }
    wantRate_ = positionUs ? wanted : 1.0f;
    // A seek while playing runs on with the show: its picture lands at the show's time, and the
    // player's clock tells a time asked for since from the run going on.
    if (std::abs(rate() - wantRate_) > rateTolerance && (!seeking() || wantRate_ > 0)) setRate(wantRate_);
}

void GlVideoSource::pause() {
    if (stopped_) return;
    wantRate_ = 0;
    if (rate() > 0) setRate(0);
}

bool GlVideoSource::update() {
    if (stopped_) return false;
    // A seek that has landed: a stopped player resumes at the rate it should run at.
    if (wasSeeking_ && !seeking()) {
        wasSeeking_ = false;
        if (wantRate_ > 0 && rate() == 0) setRate(wantRate_);
    }
    seenSerial_ = player_->frameSerial();
    // Asked before the picture is taken: one decoded meanwhile still counts as from before the
    // seek, and the next frame takes it.
    const bool stale = seeking() || seekForOtherTime_;
    const QImage picture = player_->currentFrame();
    if (stale) {
        waiting_ = true;
        return false;
    }
    // A player that opens has none yet.
    waiting_ = picture.isNull() && frame_.isNull();
    const std::uint64_t serial = picture.cacheKey();
    if (picture.isNull() || serial == serial_) return false;
    frame_ = picture;
    serial_ = serial;
    return true;
}

bool GlVideoSource::moving() const {
    if (stopped_) return false;
    // A still time that waits for the seek under way goes once it has landed.
    return rate() > 0 || ((wasSeeking_ || stillWaits_) && !seeking()) || player_->frameSerial() != seenSerial_;
}

QImage GlVideoSource::upcoming() const {
    return stopped_ ? QImage() : player_->upcomingFrame();
}

void GlVideoSource::stop() {
    if (stopped_) return;
    stopped_ = true;
    player_->pause();
    // The decoding thread is joined off this thread.
    player_->release();
    frame_ = QImage();
}

}  // namespace brivon
