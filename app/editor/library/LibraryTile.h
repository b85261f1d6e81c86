#pragma once

#include "LibraryEffect.h"

#include "widgets/TapTile.h"

namespace brivon {

class ElidedLabel;
class PosterPane;

// One effect of the library grid: its picture area and its name under it on one line.
class LibraryTile : public TapTile {
    Q_OBJECT

public:
    // Width : height of the picture area.
    static constexpr double pictureRatio = 11.0 / 16.0;
    static constexpr int captionHeight = 24;

    LibraryTile(LibraryEffectPtr effect, PosterPane* picture, const QString& name, QWidget* parent = nullptr);

    const LibraryEffectPtr& effect() const { return effect_; }
    PosterPane* picture() const { return picture_; }
    QString name() const;

private:
    LibraryEffectPtr effect_;
    PosterPane* picture_;
    ElidedLabel* name_;
};

}  // namespace brivon
