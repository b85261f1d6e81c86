#pragma once

#include <QMatrix4x4>
#include <QRgb>
#include <QString>
#include <QSizeF>

#include <vector>

class QPainter;

namespace brivon {

// One ruler along the canvas area's top or left edge, in output pixels, following the view's
// pan and zoom: major ticks at a 1-2-5 step at least 60 pixels apart, with labels, and four minor
// ticks between them; nothing outside the output.
class RulerPainter {
public:
    static constexpr double thickness = 22;
    static constexpr double minMajorPixels = 60;
    static constexpr QRgb background = 0xFF111114;
    static constexpr QRgb lineColour = 0xFF41434C;
    static constexpr QRgb labelColour = 0xFFA8A8B0;
    static constexpr double labelPixelSize = 9;

    struct Input {
        bool horizontal = true;
        // The output's resolution along the axis.
        double outputExtent = 0;
        // The canvas box along the axis at zoom 1, in view pixels.
        double canvasExtent = 0;
        // Scale: the canvas zoom; translation: where the output's origin lies in the ruler.
        QMatrix4x4 matrix;

        bool operator==(const Input& other) const;
    };

    struct Tick {
        // In output pixels.
        double value = 0;
        // Along the ruler, in its pixels.
        double position = 0;
        bool major = false;
        // Major ticks only: the value rounded, without unit.
        QString label;
    };

    explicit RulerPainter(Input input) : input_(std::move(input)) {}

    // The smallest of 1, 2, 5 or 10 times a power of ten that is at least x (x > 0).
    static double niceStep(double x);

    std::vector<Tick> ticks(double length) const;
    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const RulerPainter& previous) const { return !(input_ == previous.input_); }

private:
    Input input_;
};

}  // namespace brivon
