#pragma once

#include "audio/AudioPlayer.h"
#include "media/BackgroundTask.h"
#include "render/video/VideoPlayer.h"

#include <QColor>
#include <QFuture>
#include <QPromise>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace brivon::testing {

// A player that records its commands; its position and the success of its opening are set by
// the test.
class ScriptedPlayer : public VideoPlayer {
public:
    explicit ScriptedPlayer(QString key) : key(std::move(key)) {}

    QFuture<void> initialise() override {
        log.push_back("initialise");
        opening.start();
        if (!holdOpening) finishOpening();
        return opening.future();
    }
    void cancelOpening() {
        opening.future().cancel();
        opening.finish();
    }
    void finishOpening(bool ok = true) {
        if (ok)
            state.initialised = true;
        else
            opening.setException(std::make_exception_ptr(std::runtime_error("arquivo ilegível")));
        opening.finish();
    }
    void setLooping(bool looping) override { log.push_back(looping ? "loop" : "once"); }
    void setVolume(double v) override {
        log.push_back("volume " + QString::number(v));
        state.volume = v;
    }
    void setSpeed(double s) override {
        log.push_back("speed " + QString::number(s));
        state.speed = s;
    }
    void play() override {
        log.push_back("play");
        state.playing = true;
    }
    void pause() override {
        log.push_back("pause");
        state.playing = false;
    }
    void seekTo(qint64 ms) override {
        if (failSeeks) throw std::runtime_error("falha de busca");
        log.push_back("seek " + QString::number(ms));
        state.positionMs = ms;
    }
    std::optional<qint64> currentPosition() override {
        ++positionQueries;
        return state.positionMs;
    }
    VideoPlayerValue value() const override { return state; }
    QFuture<void> release() override {
        log.push_back("release");
        state.initialised = false;
        return QtFuture::makeReadyFuture();
    }
    QImage currentFrame() override { return {}; }
    quint64 frameSerial() const override { return serial; }

    int seeks() const {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [](const QString& c) { return c.startsWith("seek"); }));
    }

    QString key;
    QStringList log;
    VideoPlayerValue state{.volume = 1};
    QPromise<void> opening;
    bool holdOpening = false;
    bool failSeeks = false;
    int positionQueries = 0;
    quint64 serial = 0;
};

// A player whose pictures the test hands out by number: currentFrame gives picture `frame`, one
// picture of its own for every number, and numberOf tells which one a drawing took.
class NumberedPlayer : public ScriptedPlayer {
public:
    explicit NumberedPlayer(QString key) : ScriptedPlayer(std::move(key)) { state.initialised = true; }

    QImage currentFrame() override {
        auto found = pictures_.find(frame);
        if (found == pictures_.end()) {
            QImage picture(16, 9, QImage::Format_RGB32);
            picture.fill(QColor::fromRgb(static_cast<QRgb>(frame)));
            found = pictures_.emplace(frame, std::move(picture)).first;
        }
        return found->second;
    }

    // The number of a picture it handed out; none for any other.
    std::optional<int> numberOf(const QImage& picture) const {
        for (const auto& [number, handed] : pictures_)
            if (handed.cacheKey() == picture.cacheKey()) return number;
        return std::nullopt;
    }

    int frame = 0;

private:
    std::map<int, QImage> pictures_;
};

// A player that runs on a clock the test drives: it plays at its speed from where it last was,
// loops over its duration as the real players do (or, told not to loop, stays at its end), and
// records every position it was sent to. Its pictures are numbered, one every `frameUs` of the
// video, each a flat colour of the value `firstColour` + its number.
class RunningPlayer : public VideoPlayer {
public:
    RunningPlayer(qint64 durationMs, std::function<qint64()> nowUs, qint64 frameUs = 40'000, int firstColour = 0)
        : durationUs_(durationMs * 1000), nowUs_(std::move(nowUs)), frameUs_(frameUs), firstColour_(firstColour) {
        sinceUs_ = nowUs_();
    }

    QFuture<void> initialise() override {
        initialised_ = true;
        return QtFuture::makeReadyFuture();
    }
    void setLooping(bool looping) override {
        restart(positionNowUs());
        looping_ = looping;
    }
    void setVolume(double v) override { volume_ = v; }
    void setSpeed(double s) override {
        restart(positionNowUs());
        speed_ = s;
    }
    void play() override {
        restart(positionNowUs());
        playing_ = true;
    }
    void pause() override {
        restart(positionNowUs());
        playing_ = false;
    }
    void seekTo(qint64 ms) override { seekToUs(ms * 1000); }
    void seekToUs(qint64 us) override {
        seeksUs.push_back(us);
        restart(durationUs_ > 0 ? std::clamp<qint64>(us, 0, looping_ ? durationUs_ - 1 : durationUs_) : std::max<qint64>(us, 0));
    }
    std::optional<qint64> currentPosition() override { return positionNowUs() / 1000; }
    std::optional<qint64> positionUs() const override { return positionNowUs(); }
    VideoPlayerValue value() const override {
        return {.initialised = initialised_, .playing = playing_, .volume = volume_, .speed = speed_,
                .positionMs = positionNowUs() / 1000, .durationMs = durationUs_ / 1000, .size = QSize(16, 16)};
    }
    QFuture<void> release() override {
        initialised_ = false;
        return QtFuture::makeReadyFuture();
    }
    QImage currentFrame() override { return pictureOf(numberAt(positionNowUs())); }
    quint64 frameSerial() const override { return 1; }

    // The number of the picture at a position: the last one at the end.
    int numberAt(qint64 us) const {
        return static_cast<int>((durationUs_ > 0 ? std::min(us, durationUs_ - 1) : us) / frameUs_);
    }
    // Picture `number`, the same one whenever it is asked for.
    QImage pictureOf(int number) {
        auto found = pictures_.find(number);
        if (found == pictures_.end()) {
            QImage picture(16, 16, QImage::Format_RGB32);
            picture.fill(QColor::fromRgb(static_cast<QRgb>(firstColour_ + number)));
            found = pictures_.emplace(number, std::move(picture)).first;
        }
        return found->second;
    }

    // The number of a picture it handed out; none for any other.
    std::optional<int> numberOf(const QImage& picture) const {
        for (const auto& [number, handed] : pictures_)
            if (handed.cacheKey() == picture.cacheKey()) return number;
        return std::nullopt;
    }

    // Where it is now, within its pass.
    qint64 positionNowUs() const {
        qint64 us = fromUs_;
        if (playing_ && speed_ > 0) us += static_cast<qint64>(static_cast<double>(nowUs_() - sinceUs_) * speed_);
        if (durationUs_ <= 0) return us;
        return looping_ ? us % durationUs_ : std::min(us, durationUs_);
    }

    std::vector<qint64> seeksUs;

private:
    void restart(qint64 fromUs) {
        fromUs_ = fromUs;
        sinceUs_ = nowUs_();
    }

    qint64 durationUs_;
    std::function<qint64()> nowUs_;
    qint64 frameUs_;
    int firstColour_;
    bool initialised_ = false;
    bool playing_ = false;
    double volume_ = 1;
    double speed_ = 1;
    qint64 fromUs_ = 0;
    qint64 sinceUs_ = 0;
    bool looping_ = true;
    std::map<int, QImage> pictures_;
};

// A player whose files open only when the test says so.
class HeldPlayer : public AudioPlayer {
public:
    QFuture<void> load(const QString&) override {
        ++loads;
        auto opening = std::make_shared<QPromise<void>>();
        opening->start();
        opening_.push_back(opening);
        return opening->future();
    }
    void setVolume(double volume) override { volume_ = volume; }
    double volume() const override { return volume_; }
    void seekTo(qint64 positionMs) override { position_ = positionMs; }
    void play() override { playing_ = true; }
    void pause() override { playing_ = false; }
    bool isPlaying() const override { return playing_; }
    qint64 positionMs() const override { return position_; }
    QFuture<void> dispose() override {
        ++disposals;
        playing_ = false;
        return finishedFuture();
    }

    void open() {
        for (const auto& opening : opening_) opening->finish();
        opening_.clear();
    }

    int loads = 0;
    int disposals = 0;

private:
    std::vector<std::shared_ptr<QPromise<void>>> opening_;
    double volume_ = 1;
    qint64 position_ = 0;
    bool playing_ = false;
};

}  // namespace brivon::testing
