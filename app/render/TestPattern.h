#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

namespace brivon {

// The chart an output shows in test-pattern mode: grid, centre cross, circles, corner marks and
// the output's resolution, drawn at whatever size it is given.
class TestPattern {
public:
    static constexpr unsigned accent = 0xFF42C8F5;

    // Fills the box (0, 0)–(box). `windowSize` is the physical pixel size of the window the
    // pattern is shown in, none when it is not shown in one.
    static void paint(QPainter& painter, const QSizeF& box, const QSizeF& resolution,
                      const std::optional<QSizeF>& windowSize, const QString& fontFamily);
    // The chart without its labels: black, the grid of tenths, border, centre cross, the two
    // circles and the corner marks, filling (0, 0)–(box).
    static void paintChart(QPainter& painter, const QSizeF& box);

    // The resolution, then "→ " and the window size when that differs once rounded.
    static QStringList labels(const QSizeF& resolution, const std::optional<QSizeF>& windowSize);
};

// Width and height rounded to integers, joined by " × ": "1920 × 1080".
QString resolutionLabel(const QSizeF& size);

}  // namespace brivon
