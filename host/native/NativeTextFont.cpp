#include "NativeTextFont.h"

#include "NativeTextRecipe.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>

#include <cstdlib>

namespace brivon {

namespace {

QImage pointImage() {
    QImage image(1, 1, QImage::Format_Alpha8);
    // 72 dots per inch, which the image reports rounded to exactly 72.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    return image;
}

}  // namespace

const QPaintDevice* NativeTextFont::canvasDevice() {
    // Only its metrics are read, never its pixels, so threads may share it.
    static const QImage device = pointImage();
    return &device;
}

QList<NativeTextFont::Face> NativeTextFont::facesOf(const QString& family) {
    QList<Face> faces;
    for (const QString& style : QFontDatabase::styles(family)) {
        const QFont face = QFontDatabase::font(family, style, 12);
        faces.push_back({.style = style, .weight = face.weight(), .italic = face.style() != QFont::StyleNormal});
    }
    return faces;
}

std::optional<NativeTextFont::Face> NativeTextFont::faceWith(const QList<Face>& faces, bool bold, bool italic) {
    const int wanted = bold ? QFont::Bold : QFont::Normal;
    std::optional<Face> best;
    for (const Face& face : faces) {
        if (face.isBold() != bold || face.italic != italic) continue;
        if (!best || std::abs(face.weight - wanted) < std::abs(best->weight - wanted)) best = face;
    }
    return best;
}

QFont NativeTextFont::of(const NativeTextRecipe& recipe, double pointSize) {
    QFont font = recipe.font ? QFont(*recipe.font) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(pointSize);
    // Unhinted outlines and advances, as they scale.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    if (recipe.bold || recipe.italic) {
        // The family Qt really draws with, which for the system font or a missing one is not the name asked for.
        const QString family = QFontInfo(font).family();
        if (const std::optional<Face> face = faceWith(facesOf(family), recipe.bold, recipe.italic)) {
            font.setFamily(family);
            font.setStyleName(face->style);
            font.setWeight(static_cast<QFont::Weight>(face->weight));
            font.setStyle(face->italic ? QFont::StyleItalic : QFont::StyleNormal);
        }
    }
    return font;
}

}  // namespace brivon
