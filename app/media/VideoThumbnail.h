#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace brivon {

namespace state {
class Container;
}

// A tile with the first picture of a video file, cropped to fill, with a small play mark; a
// video-camera icon while the picture is not there or when there is none.
class VideoThumbnail : public QWidget {
    Q_OBJECT

public:
    static constexpr int cornerRadius = 10;

    VideoThumbnail(const QString& path, state::Container& container, QWidget* parent = nullptr);

    const QString& path() const { return path_; }
    bool hasPicture() const { return !picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString path_;
    QImage picture_;
};

}  // namespace brivon
