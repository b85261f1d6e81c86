#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace brivon {

// The picture area of a library tile: a poster cropped to fill (or a picture fitted inside),
// else a dark tile with an icon; rounded corners, an accent border while selected, and the marks
// of a downloadable item (download progress, a cloud badge, an image mark).
class PosterPane : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor accent MEMBER accent_)

public:
    static constexpr int radius = 10;

    explicit PosterPane(QString placeholderIcon, QWidget* parent = nullptr);

    // A null picture shows the placeholder.
    void setPicture(QImage picture, bool fitInside = false);
    const QImage& picture() const { return picture_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // 0..1, indeterminate at 0; none while not downloading.
    void setProgress(std::optional<double> progress);
    std::optional<double> progress() const { return progress_; }
    void setCloudBadge(bool shown);
    bool hasCloudBadge() const { return cloud_; }
    void setImageMark(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString placeholderIcon_;
    QImage picture_;
    bool fitInside_ = false;
    bool selected_ = false;
    std::optional<double> progress_;
    bool cloud_ = false;
    bool imageMark_ = false;
    QColor accent_;
};

// Decodes the file at that width on a worker and gives it to the pane; nothing when the pane is
// gone first. A file that is no picture leaves the placeholder.
void loadPoster(PosterPane* pane, const QString& file, int width, bool fitInside = false);

}  // namespace brivon
