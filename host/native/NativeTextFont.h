#pragma once

#include <QFont>
#include <QList>
#include <QString>

#include <optional>

namespace brivon {

struct NativeTextRecipe;

// The font a text paint is drawn in: its family, or the system font when it names none (a family
// that is not installed falls back as Qt matches it), at a size in canvas points. Bold and italic
// pick a face that the family really has; without one the plain face stays, never a synthesised one.
class NativeTextFont {
public:
    // One face of a family, as the font database lists it.
    struct Face {
        QString style;
        int weight = QFont::Normal;
        bool italic = false;

        bool isBold() const { return weight >= QFont::Bold; }
    };

    // Meant for a layout against canvasDevice(), on which a point is a canvas pixel.
    static QFont of(const NativeTextRecipe& recipe, double pointSize);

    // The face with exactly the wanted traits, of weights nearest the regular or the bold one;
    // none when the family has no such face.
    static std::optional<Face> faceWith(const QList<Face>& faces, bool bold, bool italic);
    static QList<Face> facesOf(const QString& family);

    // A 72-dpi paint device: laid out against it, a font of point size f is f canvas pixels high.
    static const QPaintDevice* canvasDevice();
};

}  // namespace brivon
