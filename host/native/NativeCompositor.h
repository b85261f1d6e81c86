#pragma once

#include "NativeScene.h"
#include "TextPictureCache.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace brivon {

// The host's renderer of a NativeScene on the 1280 × 720 design canvas: here its construction,
// the blur and fill placement its pictures share, and the text pictures, which GPU outputs take
// by key. One instance is used by one thread at a time (an output's render thread, holding its
// text rasterizer's lock, or an export's worker); instances share nothing but the fonts.
class NativeCompositor {
public:
    static constexpr QSize srcSize{1280, 720};

    // What a GPU output gets for a text key: the spec string, and the picture unless the output
    // already holds that very spec string or nothing could be drawn (then it keeps its texture).
    struct TextAnswer {
        QString spec;
        std::optional<QImage> image;
    };

    // A null scene counts as an empty one. Registers the asset folder's fonts, once per process.
    NativeCompositor(std::shared_ptr<const NativeScene> scene, QString mediaRoot,
                     qint64 textBudgetBytes = TextPictureCache::defaultBudget);

    const NativeScene& scene() const { return *scene_; }
    const QString& mediaRoot() const { return root_; }

    // The text picture for a key of the scene: none when the key names no layer or a paint
    // without text; else the spec string, with the picture (1280 × 720, RGBA8888 premultiplied)
    // unless it equals `knownSpec` or the text gives nothing to draw. A clip index that is not a
    // number or out of range falls back to the layer's own paint; a clip's text is drawn with its
    // layer's effects.
    std::optional<TextAnswer> textImage(const QString& key, const NativeScene& scene,
                                        const std::optional<QString>& knownSpec);
    // The picture of a text paint through the cache of text pictures, drawn only on a miss.
    std::optional<QImage> textPicture(const NativeTextSpec& spec, quint32 argb, const NativeEffects& effects);
    const TextPictureCache& texts() const { return texts_; }

    // Every ".ttf" file (in any letter case) of the asset folder's "fonts", for this process, at
    // most once however many threads ask.
    static void registerFonts();
    // The ids of the ".ttf" files of the folder that registered; nothing when it cannot be listed.
    static QList<int> registerFontFolder(const QString& folder);

    // ARGB, alpha in the top byte.
    static QColor color(quint32 argb);
    // A Gaussian blur of that radius with the picture's edges extended, in a premultiplied 32-bit
    // format, the same size; the picture itself for a radius of 0 or below.
    static QImage blur(const QImage& picture, double radius);
    // The picture scaled to cover the design canvas, centred and cropped to it; one without width
    // or height is returned as it is.
    static QImage cover(const QImage& picture);

private:
    std::optional<QImage> textPicture(const QString& specString, const NativeTextSpec& spec, quint32 argb,
                                      const NativeEffects& effects);

    std::shared_ptr<const NativeScene> scene_;
    QString root_;
    TextPictureCache texts_;
};

}  // namespace brivon
