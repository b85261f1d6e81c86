#pragma once

#include "LibraryEffect.h"

#include <QWidget>

namespace brivon {

class ElidedLabel;
class PosterPane;

// One effect of the library grid: its picture area and its name under it on one line. A click
// (or Enter) taps it.
class LibraryTile : public QWidget {
    Q_OBJECT

public:
    // Width : height of the picture area.
    static constexpr double pictureRatio = 11.0 / 16.0;
    static constexpr int captionHeight = 24;

    LibraryTile(LibraryEffectPtr effect, PosterPane* picture, const QString& name, QWidget* parent = nullptr);

    const LibraryEffectPtr& effect() const { return effect_; }
    PosterPane* picture() const { return picture_; }
    QString name() const;

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    LibraryEffectPtr effect_;
    PosterPane* picture_;
    ElidedLabel* name_;
};

}  // namespace brivon
