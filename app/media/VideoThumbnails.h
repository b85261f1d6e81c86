#pragma once

#include "MediaStore.h"
#include "state/Provider.h"
#include "uiengine/Messenger.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace brivon {

// The still picture of each video file, once per run: read from "<file>.thumb.jpg" when that
// exists, else asked of the host's thumbnail channel and kept in that file. Every later request
// for a path shares the first one's outcome, none included. Lives on the UI thread.
class VideoThumbnails {
public:
    struct Services {
        ui::Messenger messenger;
        // The engine's media store, null before it was initialised.
        std::function<std::shared_ptr<const MediaStore>()> mediaStore;
    };

    static constexpr int width = 320;

    explicit VideoThumbnails(Services services) : services_(std::move(services)) {}

    // JPEG bytes of the video at that media path; empty when no picture can be had.
    QFuture<QByteArray> of(const QString& path);

private:
    QFuture<QByteArray> load(const QString& path);

    Services services_;
    QHash<QString, QFuture<QByteArray>> results_;
};

// The one set of a UI engine.
extern const state::Provider<std::shared_ptr<VideoThumbnails>> videoThumbnailsProvider;

}  // namespace brivon
