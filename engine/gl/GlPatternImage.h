#pragma once

#include <QFont>
#include <QImage>
#include <QStringList>
#include <QtGlobal>

namespace brivon {

// The calibration image a GPU output shows in test-pattern mode, drawn on the CPU: the test chart
// and, stacked below the centre, the output's size and, when the window differs, the window's.
class GlPatternImage {
public:
    // "1920 × 1080" for the output, then "→ W × H" when the window's pixel size differs.
    static QStringList labels(qint64 outputWidth, qint64 outputHeight, int windowWidth, int windowHeight);
    // w × h pixels, premultiplied RGBA8888; a null image for a size below 1 or one that cannot be
    // made.
    static QImage render(int w, int h, const QStringList& labels);
    // Helvetica bold when the system has it, else the bundled DejaVu Sans Bold; `pixels` high.
    static QFont labelFont(double pixels);
};

}  // namespace brivon
