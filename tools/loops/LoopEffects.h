#pragma once

#include <QImage>
#include <QString>

// The pictures of the built-in effect loops. Every effect is a function of the loop's phase
// (0 ≤ phase < 1) whose motion repeats after one turn, so the last frame runs into the first.
// Effects other than the test card are drawn on black, which the luma key makes transparent.
class LoopEffects {
public:
    static bool has(const QString& id);
    // Draws effect `id` at `phase` over the whole frame (ARGB32).
    static void paint(const QString& id, double phase, QImage& frame, const QString& fontFamily);
};
