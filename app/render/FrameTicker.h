#pragma once

#include "video/VideoPlayer.h"

#include <QHash>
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

    // Before each paint: where the players' pictures stand as the paint begins, so that a picture
    // decoded while it draws asks for the next frame.
    void aboutToPaint(const VideoPlayers& players);
    // After each paint: what the view showed.
    void painted(bool animating, const std::vector<QString>& videos, const VideoPlayers& players);

private:
    void tick();

    std::function<void()> update_;
    QTimer timer_;
    bool animating_ = false;
    std::vector<VideoPlayerPtr> videos_;
    quint64 serials_ = 0;
    QHash<const VideoPlayer*, quint64> before_;
};

}  // namespace brivon
