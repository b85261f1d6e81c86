/*
 * Looks up an effect by id and draws one frame of it for a given phase. Some effects compute a
 * colour per pixel through perPixel(), often with row or column terms prepared by perLine();
 * others fill the frame black and place shapes with QPainter, taking positions and rates from a
 * Scatter with a fixed seed. Nothing is carried from one frame to the next, so frames may be drawn
 * in any order. A loop closes because phase enters sines as whole multiples of tau, goes through
 * fract() with a whole speed, or turns a figure by its own symmetry; a new moving term has to keep
 * to one of these.
 */
#include "LoopEffects.h"

#include "render/TestPattern.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr double tau = 6.283185307179586;

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// Takes channels nominally in 0..1 and rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128.
// Values outside the range are clamped, which fire() relies on to saturate one channel after
// another.
QRgb rgb(double r, double g, double b) {
    return qRgb(static_cast<int>(clamp01(r) * 255 + 0.5), static_cast<int>(clamp01(g) * 255 + 0.5),
                static_cast<int>(clamp01(b) * 255 + 0.5));
}

// Line widths and offsets were chosen on a 144-pixel-high frame: this keeps them in proportion.
double unit(const QImage& frame) {
    return frame.height() / 144.0;
}

// A pixel's centre, x across 0..aspect and y down 0..1, with its column and row.
struct Pixel {
    double x;
    double y;
    int col;
    int row;
};

// Fills every pixel from its position. A template, so that the shading inlines: a 720p loop
// shades some forty million pixels.
template <class Shade>
void perPixel(QImage& frame, const Shade& shade) {
    // Both axes are divided by the height, so distances are equal in x and y and circles stay
    // round. On a 1280×720 frame x runs to about 1.78. The cast to QRgb needs a format of 32 bits
    // a pixel.
    const double h = frame.height();
    for (int row = 0; row < frame.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(row));
        const double y = (row + 0.5) / h;
        for (int col = 0; col < frame.width(); ++col) line[col] = shade(Pixel{(col + 0.5) / h, y, col, row});
    }
}

// What depends on x alone (lines: the frame's width) or y alone (its height), worked out once a
// column or row instead of once a pixel: f at each line's centre.
template <class F>
auto perLine(int lines, const QImage& frame, const F& f) {
    std::vector<decltype(f(0.0))> values;
    values.reserve(lines);
    // The same centre formula as in perPixel(), so values[p.col] or values[p.row] belongs to
    // exactly that pixel's x or y. Columns are divided by the height too, never by the width.
    for (int line = 0; line < lines; ++line) values.push_back(f((line + 0.5) / frame.height()));
    return values;
}

// Positions and rates that stay the same from build to build.
struct Scatter {
    // A draw advances the engine, so the order of calls is part of the picture: one more draw
    // inside an effect's loop shifts the values of everything drawn after it. Effects build their
    // Scatter anew for each frame, which gives a particle the same start values throughout the
    // loop.
    explicit Scatter(unsigned seed) : engine(seed) {}
    double uniform(double lo = 0, double hi = 1) { return std::uniform_real_distribution<double>(lo, hi)(engine); }
    // Whole turns per loop, so the motion repeats.
    int turns(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); }
    std::mt19937 engine;
};

// Rounds down rather than towards zero, so negative values wrap as well: -0.25 gives 0.75.
// bubbles() needs this because it subtracts the phase.
double fract(double v) {
    return v - std::floor(v);
}

// Leaves the painter without a pen and with the gradient as its brush, so a caller that strokes
// lines afterwards has to set both again.
void glowDot(QPainter& painter, QPointF centre, double radius, QColor colour) {
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0, colour);
    // The rim keeps the colour's red, green and blue and loses only its alpha, so the glow fades
    // out without shifting towards another hue.
    QColor edge = colour;
    edge.setAlpha(0);
    gradient.setColorAt(1, edge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, radius, radius);
}

void caustics(double phase, QImage& frame) {
    const double t = tau * phase;
    // The factor 7 repeats the scale of px and py below; change them together or the bends no
    // longer fit the waves.
    const auto rowBend = perLine(frame.height(), frame, [t](double y) { return std::sin(y * 7 * 0.8 + t) * 1.4; });
    const auto columnBend = perLine(frame.width(), frame, [t](double x) { return std::sin(x * 7 * 0.9 - t) * 1.4; });
    const auto columnTwist = perLine(frame.width(), frame, [t](double x) { return std::cos(x * 7 * 0.5 + 2 * t); });
    perPixel(frame, [&](const Pixel& p) {
        const double px = p.x * 7, py = p.y * 7;
        const double a = std::sin(px + rowBend[p.row]);
        const double b = std::sin(py * 1.1 + columnBend[p.col]);
        const double c = std::sin((px + py) * 0.7 + columnTwist[p.col]);
        // The three sines sum to -3..3, so v lies in 0..1 and is 0 where they cancel out.
        const double v = std::abs(a + b + c) / 3;
        const double dark = 1 - v, dark2 = dark * dark;
        // The seventh power of 1 - v leaves thin bright lines along those zeros: v = 0 gives 1, v
        // = 0.1 about 0.48 and v = 0.5 under 0.01.
        const double i = dark2 * dark2 * dark2 * dark;
        return rgb(i * 0.55, i * 0.95, i);
    });
}

void ripples(double phase, QImage& frame) {
    const double t = tau * phase;
    const double aspect = double(frame.width()) / frame.height();
    const QPointF centres[] = {{aspect * 0.3, 0.4}, {aspect * 0.7, 0.6}, {aspect * 0.5, 0.2}};
    perPixel(frame, [&](const Pixel& p) {
        double s = 0;
        for (int k = 0; k < 3; ++k) {
            const double dx = p.x - centres[k].x(), dy = p.y - centres[k].y();
            const double r = std::sqrt(dx * dx + dy * dy);
            // Subtracting t moves the rings outwards. The centres run through 2, 3 and 4 whole
            // cycles per loop, and the exponential fades a ring with its distance.
            s += std::sin(r * 38 - t * (k + 2)) * std::exp(-r * 2.2);
        }
        // Negative sums are cut to black, and squaring deepens the troughs: s = 0.8 gives level
        // 0.5 and i = 0.25.
        const double level = clamp01(s / 1.6), i = level * level;
        return rgb(i * 0.3, i * 0.65, i);
    });
}

void bubbles(double phase, QImage& frame) {
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = frame.height(), w = frame.width();
    Scatter scatter(11);
    for (int n = 0; n < 45; ++n) {
        const double x0 = scatter.uniform(), y0 = scatter.uniform(), size = scatter.uniform(0.015, 0.06);
        const int speed = scatter.turns(1, 2);
        const double wobble = scatter.uniform(0, tau);
        // The path reaches two sizes beyond both edges, so a bubble is out of sight when it jumps
        // from top to bottom. With size 0.05 the centre runs from 1.1 up to -0.1, while the radius
        // is only 0.05.
        const double y = fract(y0 - phase * speed) * (1 + 4 * size) - 2 * size;
        const double x = x0 * w + 0.02 * w * std::sin(tau * phase * speed * 2 + wobble);
        const QPointF centre(x, y * h);
        const double r = size * h;
        painter.setBrush(QColor(90, 170, 255, 40));
        // The rim grows with the bubble but is at least one unit wide, which is 5 pixels at a
        // height of 720. Pen and brush are set for each bubble because glowDot() replaces them.
        painter.setPen(QPen(QColor(150, 210, 255, 220), std::max(unit(frame), r * 0.12)));
        painter.drawEllipse(centre, r, r);
        glowDot(painter, centre + QPointF(-r * 0.35, -r * 0.35), r * 0.3, QColor(255, 255, 255, 200));
    }
}

void snow(double phase, QImage& frame) {
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = frame.height(), w = frame.width();
    Scatter scatter(23);
    for (int n = 0; n < 160; ++n) {
        const double x0 = scatter.uniform(), y0 = scatter.uniform(), size = scatter.uniform(0.004, 0.014);
        const int speed = scatter.turns(1, 3);
        const int sway = scatter.turns(1, 2);
        const double offset = scatter.uniform(0, tau);
        // Runs from -0.03 to 1.03. The largest glow has a radius of 2 × 0.014 = 0.028, so a flake
        // wraps round outside the frame.
        const double y = fract(y0 + phase * speed) * 1.06 - 0.03;
        const double x = x0 * w + 0.025 * w * std::sin(tau * phase * sway + offset);
        glowDot(painter, QPointF(x, y * h), size * h * 2, QColor(255, 255, 255, 230));
    }
}

void lights(double phase, QImage& frame) {
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = frame.height(), w = frame.width();
    const QColor palette[] = {{255, 60, 60}, {80, 255, 110}, {255, 210, 60}, {80, 150, 255}, {255, 110, 220}};
    Scatter scatter(31);
    for (int strand = 0; strand < 3; ++strand) {
        const double top = 0.2 + strand * 0.3, sag = 0.12;
        QPainterPath wire;
        for (int i = 0; i <= 40; ++i) {
            const double u = i / 40.0;
            // A parabola that is 0 at both ends and 1 in the middle: the first wire hangs from 0.2
            // to 0.32 of the height. The bulbs below use the same formula plus 4 units, so a
            // change to the curve belongs in both places.
            const QPointF p(u * w, (top + sag * (1 - std::pow(2 * u - 1, 2))) * h);
            i == 0 ? wire.moveTo(p) : wire.lineTo(p);
        }
        painter.setPen(QPen(QColor(40, 60, 40), 1.2 * unit(frame)));
        // The bulbs of the strand before left a gradient brush behind, and drawPath() would fill
        // the area under the wire with it.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(wire);
        for (int bulb = 0; bulb < 14; ++bulb) {
            const double u = (bulb + 0.5) / 14;
            const QPointF p(u * w, (top + sag * (1 - std::pow(2 * u - 1, 2))) * h + 4 * unit(frame));
            const int rate = scatter.turns(1, 4);
            // Brightness swings between 0.35 and 1, so a bulb dims but never goes out.
            const double level = 0.35 + 0.65 * (0.5 + 0.5 * std::sin(tau * (phase * rate) + scatter.uniform(0, tau)));
            QColor colour = palette[(bulb + strand) % 5];
            colour.setAlphaF(level);
            glowDot(painter, p, h * 0.06, colour);
            glowDot(painter, p, h * 0.018, QColor(255, 255, 255, static_cast<int>(200 * level)));
        }
    }
}

void stars(double phase, QImage& frame) {
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = frame.height(), w = frame.width();
    Scatter scatter(47);
    for (int n = 0; n < 110; ++n) {
        const QPointF p(scatter.uniform() * w, scatter.uniform() * h);
        const double size = scatter.uniform(0.004, 0.02) * h;
        const int rate = scatter.turns(1, 3);
        const double level = 0.25 + 0.75 * (0.5 + 0.5 * std::sin(tau * phase * rate + scatter.uniform(0, tau)));
        const QColor colour(255, 240, 200, static_cast<int>(255 * level));
        glowDot(painter, p, size * 2.5, colour);
        // Only the larger stars get a cross. Its arms scale with level, so they stretch and shrink
        // as the star twinkles.
        if (size > 0.012 * h) {
            painter.setPen(QPen(colour, unit(frame)));
            painter.drawLine(p - QPointF(size * 4 * level, 0), p + QPointF(size * 4 * level, 0));
            painter.drawLine(p - QPointF(0, size * 4 * level), p + QPointF(0, size * 4 * level));
        }
    }
}

void arabesque(double phase, QImage& frame) {
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = frame.height(), w = frame.width();
    painter.translate(w / 2, h / 2);
    const int petals[] = {3, 5, 4};
    for (int ring = 0; ring < 3; ++ring) {
        const double radius = h * (0.45 - ring * 0.12);
        // A figure with n petals looks the same after 1/n of a turn, so that is as far as it turns
        // in one loop: the ring of three moves by 120 degrees. The middle ring turns the other
        // way.
        const double turn = (ring % 2 ? -1 : 1) * tau * phase / petals[ring];
        QPainterPath path;
        // Runs to 360 inclusive so that the last point falls on the first and closes the curve.
        for (int i = 0; i <= 360; ++i) {
            const double a = tau * i / 360;
            // The radius swings between 0.1 and 1 times the ring's radius, so the curve never
            // quite reaches the centre.
            const double r = radius * (0.55 + 0.45 * std::cos(petals[ring] * a));
            const QPointF p(r * std::cos(a + turn), r * std::sin(a + turn));
            i == 0 ? path.moveTo(p) : path.lineTo(p);
        }
        painter.setBrush(Qt::NoBrush);
        // The wide translucent stroke goes first as a glow; the thin opaque one is then drawn on
        // top of it.
        painter.setPen(QPen(QColor(255, 200, 90, 90), 5 * unit(frame)));
        painter.drawPath(path);
        painter.setPen(QPen(QColor(255, 225, 150), 1.5 * unit(frame)));
        painter.drawPath(path);
    }
}

void mandala(double phase, QImage& frame) {
    const double t = tau * phase;
    const double cx = double(frame.width()) / frame.height() / 2;
    perPixel(frame, [t, cx](const Pixel& p) {
        const double dx = p.x - cx, dy = p.y - 0.5;
        const double r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
        // atan2 jumps from pi to -pi on the left side. The whole factors 8 and 12 on the angle
        // hide that jump; a fractional one would show a seam there.
        const double v = std::sin(8 * a + t) * std::sin(r * 34 - 2 * t) + 0.6 * std::cos(12 * a - t) * std::cos(r * 20 + t);
        const double level = clamp01(v);
        // The last factor is full up to r = 0.14 or so and reaches 0 near r = 0.59, which leaves
        // the sides of a wide frame black.
        const double i = level * std::sqrt(level) * clamp01(1.3 - r * 2.2);
        return rgb(i * (0.8 + 0.2 * std::sin(r * 10)), i * 0.45, i * (0.9 - 0.4 * r));
    });
}

void confetti(double phase, QImage& frame) {
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = frame.height(), w = frame.width();
    const QColor palette[] = {{255, 80, 80}, {255, 210, 60}, {80, 220, 120}, {80, 160, 255}, {230, 100, 255}};
    Scatter scatter(59);
    for (int n = 0; n < 90; ++n) {
        const double x0 = scatter.uniform(), y0 = scatter.uniform();
        const int fall = scatter.turns(1, 2), spin = scatter.turns(1, 4);
        const double offset = scatter.uniform(0, tau);
        const double y = fract(y0 + phase * fall) * 1.1 - 0.05;
        const double x = x0 * w + 0.03 * w * std::sin(tau * phase * fall + offset);
        const double angle = tau * phase * spin + offset;
        // Translation and rotation add up on the painter, so without save and restore each piece
        // would start from the position and angle of the one before.
        painter.save();
        painter.translate(x, y * h);
        // QPainter::rotate() takes degrees, while angle is in radians.
        painter.rotate(angle * 57.29577951308232);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette[n % 5]);
        const double size = h * 0.035;
        // The height follows the cosine of the angle, as if the piece tumbled. The floor of 0.15
        // keeps it visible edge-on: at a height of 720 a piece is 25.2 pixels wide and between 1.9
        // and 12.6 high.
        const double flip = std::max(0.15, std::abs(std::cos(angle * 1.0)));
        painter.drawRect(QRectF(-size / 2, -size * flip / 4, size, size * flip / 2));
        painter.restore();
    }
}

void lasers(double phase, QImage& frame) {
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = frame.height(), w = frame.width();
    const QColor palette[] = {{60, 255, 90}, {255, 50, 80}, {80, 120, 255}, {255, 60, 230}};
    for (int source = 0; source < 2; ++source) {
        // The origin lies just below the lower edge, so the point where the beams meet stays
        // hidden.
        const QPointF origin(w * (0.25 + source * 0.5), h * 1.02);
        for (int beam = 0; beam < 5; ++beam) {
            const double swing = 0.55 * std::sin(tau * phase * (1 + beam % 2) + beam * 1.3 + source * 2.1);
            // y runs downwards, so -tau / 4 points straight up. The five beams fan out by -0.36 to
            // 0.36 radians around that, and the swing adds up to 0.55 either way.
            const double angle = -tau / 4 + swing + (beam - 2) * 0.18;
            const QPointF end = origin + QPointF(std::cos(angle), std::sin(angle)) * w * 1.5;
            QColor colour = palette[(beam + source) % 4];
            colour.setAlpha(60);
            painter.setPen(QPen(colour, 7 * unit(frame), Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(origin, end);
            colour.setAlpha(255);
            painter.setPen(QPen(colour.lighter(130), 1.5 * unit(frame)));
            painter.drawLine(origin, end);
        }
    }
}

void fire(double phase, QImage& frame) {
    const double t = tau * phase;
    constexpr int octaves = 4;
    const auto rowSway = perLine(frame.height(), frame, [t](double y) {
        std::array<double, octaves> sway;
        // Entry o - 1 holds octave o. Its rate is o whole cycles per loop, so every octave is back
        // at its start together with the others.
        for (int o = 1; o <= octaves; ++o) sway[o - 1] = std::sin(y * 6 * o + t * o) * 1.8;
        return sway;
    });
    perPixel(frame, [&](const Pixel& p) {
        const double x = p.x, up = 1 - p.y;
        double n = 0, amp = 1;
        for (int o = 1; o <= octaves; ++o) {
            // Odd and even octaves drift in opposite directions, so the pattern changes shape
            // instead of sliding sideways as a whole.
            n += amp * std::sin(x * 5 * o + rowSway[p.row][o - 1] + t * (o % 2 ? 1 : -1));
            amp *= 0.55;
        }
        // Without noise, heat falls from 1.25 at the bottom to -0.2 at the top. The noise weighs
        // more with height, from 0.4 to 1.4, so the base burns evenly and the tips flicker.
        const double heat = clamp01(1.25 - up * 1.45 + 0.32 * n * (0.4 + up));
        const double i = std::pow(heat, 1.6);
        // The offsets switch the channels on in turn, from black through red and yellow to white.
        // With i = 0.5 red is 1.5, clamped to 1, green is 0.45 and blue is below 0, so the pixel
        // is orange.
        return rgb(i * 3, i * 3 - 1.05, i * 3 - 2.1);
    });
}

void plasma(double phase, QImage& frame) {
    const double t = tau * phase;
    // The direction of the second wave goes round a circle once per loop.
    const double along = std::sin(t) * 0.5, down = std::cos(t) * 0.5;
    const auto columnWave = perLine(frame.width(), frame, [t](double x) { return std::sin(x * 9 + t); });
    perPixel(frame, [&](const Pixel& p) {
        const double x = p.x, y = p.y;
        // The + 1 under the root rounds off the tip at the centre of the rings, where a plain
        // distance would have a sharp point.
        const double v = columnWave[p.col] + std::sin(10 * (x * along + y * down) + t) +
                         std::sin(std::sqrt(90 * ((x - 0.9) * (x - 0.9) + (y - 0.5) * (y - 0.5)) + 1) - t);
        const double a = v * 3.14159265358979 / 2;
        // The channels are a third of a turn apart and always add up to 1.5, so no pixel turns
        // black.
        return rgb(0.5 + 0.5 * std::sin(a), 0.5 + 0.5 * std::sin(a + tau / 3), 0.5 + 0.5 * std::sin(a + 2 * tau / 3));
    });
}

void aurora(double phase, QImage& frame) {
    const double t = tau * phase;
    const auto edges = perLine(frame.width(), frame, [t](double x) {
        return 0.32 + 0.09 * std::sin(x * 4 + t) + 0.04 * std::sin(x * 11 - 2 * t);
    });
    const auto columnRays = perLine(frame.width(), frame, [t](double x) {
        return 0.45 + 0.55 * (0.5 + 0.5 * std::sin(x * 55 + 3 * std::sin(x * 6 + t)));
    });
    perPixel(frame, [&](const Pixel& p) {
        const double d = p.y - edges[p.col];
        // y grows downwards, so a negative d is above the edge. There the light is gone within a
        // few hundredths, while below it trails off slowly: it drops to 37% at 0.03 above but only
        // at 0.22 below. Both branches give 1 at d = 0, so they meet without a step.
        const double band = d < 0 ? std::exp(-(d / 0.03) * (d / 0.03)) : std::exp(-d / 0.22);
        const double rays = columnRays[p.col];
        const double i = clamp01(band * rays * 1.2);
        const double top = clamp01(-d * 6 + 0.4);
        return rgb(i * (0.15 + 0.6 * top), i * (1 - 0.5 * top), i * (0.45 + 0.4 * top));
    });
}

void testCard(double phase, QImage& frame, const QString& fontFamily) {
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = frame.size();
    brivon::TestPattern::paint(painter, size, size, std::nullopt, fontFamily);
    // A hand turning once per loop shows that the picture moves; as thin as the chart's own lines,
    // which keep their width in pixels at every size.
    const QPointF centre(size.width() / 2, size.height() / 2);
    // Subtracting a quarter turn starts the hand at twelve o'clock; as y runs down, it then moves
    // clockwise.
    const double radius = size.height() * 0.3, angle = tau * phase - tau / 4;
    painter.setPen(QPen(QColor::fromRgba(brivon::TestPattern::accent), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre, centre + QPointF(std::cos(angle), std::sin(angle)) * radius);
}

using Painter = std::function<void(double, QImage&, const QString&)>;

// Wraps an effect that needs no font in the signature the table stores and drops the font family.
template <void (*F)(double, QImage&)>
Painter plain() {
    return [](double phase, QImage& frame, const QString&) { F(phase, frame); };
}

const std::map<QString, Painter>& effects() {
    // Built on the first call and kept from then on. The keys have to equal the ids in the
    // catalogue, since render() looks them up unchanged.
    static const std::map<QString, Painter> table{
        {"causticas", plain<caustics>()}, {"ondas", plain<ripples>()},   {"bolhas", plain<bubbles>()},
        {"neve", plain<snow>()},          {"luzes", plain<lights>()},    {"estrelas", plain<stars>()},
        {"arabesco", plain<arabesque>()}, {"mandala", plain<mandala>()}, {"confete", plain<confetti>()},
        {"laser", plain<lasers>()},       {"fogo", plain<fire>()},       {"plasma", plain<plasma>()},
        {"aurora", plain<aurora>()},      {"testcard", testCard},
    };
    return table;
}

}  // namespace

bool LoopEffects::has(const QString& id) {
    return effects().contains(id);
}

void LoopEffects::paint(const QString& id, double phase, QImage& frame, const QString& fontFamily) {
    // at() throws std::out_of_range for an unknown id, so ask has() first.
    effects().at(id)(phase, frame, fontFamily);
}
