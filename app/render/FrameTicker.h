#pragma once

#include "video/VideoPlayer.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

namespace brivon {

// Asks a view for new frames while something it shows moves: a fade under way or a video
// playing, and once more whenever a shown video has a new picture.
class FrameTicker : public QObject {
    Q_OBJECT

public:
    explicit FrameTicker(std::function<void()> update, QObject* parent = nullptr);

    // After each paint: what the view showed.
    void painted(bool animating, const std::vector<QString>& videos, const VideoPlayers& players);

private:
    void tick();

    std::function<void()> update_;
    QTimer timer_;
    bool animating_ = false;
    std::vector<VideoPlayerPtr> videos_;
    quint64 serials_ = 0;
};

}  // namespace brivon
