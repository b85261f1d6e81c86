#pragma once

#include "model/Homography.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace brivon {

class BusySpinner;

namespace state {
class Container;
}

// The reference photo, centred in a rounded box of its own aspect ratio, with the projected area
// outlined in the accent colour and, when given, the surface filled and outlined in green. A
// spinner shows until the photo is decoded, and over a dimmed photo while busy.
class WizardPhotoPreview : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor accentColour MEMBER accent_)

public:
    static constexpr QRgb surfaceColour = 0xFF43D69D;
    static constexpr double surfaceStroke = 1.5;

    WizardPhotoPreview(state::Container& container, QWidget* parent = nullptr);

    // `mediaPath` is relative to the media root.
    void setPhoto(const QString& mediaPath, const Quad& projected, const std::optional<Quad>& surface, bool busy);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF photoBox() const;
    void placeSpinner();

    state::Container& container_;
    QString path_;
    QImage image_;
    Quad projected_{};
    std::optional<Quad> surface_;
    bool busy_ = false;
    bool loading_ = false;
    QColor accent_;
    BusySpinner* spinner_;
};

}  // namespace brivon
