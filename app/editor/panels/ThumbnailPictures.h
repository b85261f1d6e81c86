#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

namespace brivon {

class RenderContext;

namespace state {
class Container;
}

// The pictures that layer thumbnails show, by media path: resolved through the engine's media
// store, decoded on the render context's workers and kept scaled to the tiles that asked.
class ThumbnailPictures : public QObject {
    Q_OBJECT

public:
    enum class Status { loading, ready, missing };
    struct Picture {
        Status status = Status::missing;
        // Scaled to cover the size asked, centred, cropped.
        QImage image;
    };

    explicit ThumbnailPictures(state::Container& container, QObject* parent = nullptr);

    // A path the media store refuses, or before it is ready, is missing.
    Picture picture(const QString& mediaPath, const QSize& pixels);

signals:
    // A picture finished loading.
    void changed();

private:
    state::Container& container_;
    std::shared_ptr<RenderContext> context_;
    QHash<QString, QImage> scaled_;
};

}  // namespace brivon
