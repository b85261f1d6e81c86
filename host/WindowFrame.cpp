#include "WindowFrame.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace brivon::host {

namespace {
std::optional<double> number(const QString& piece) {
    // Whole piece only: no surrounding blanks, and nothing that is not a finite number.
    if (piece != piece.trimmed()) return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(piece, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Far beyond any desktop, and inside int so that rounding stays defined.
int coordinate(double value) {
    constexpr double limit = 1 << 24;
    return static_cast<int>(std::lround(std::clamp(value, -limit, limit)));
}
}  // namespace

std::optional<WindowFrame> parseWindowFrame(const QString& text) {
    QString separated = text;
    separated.replace(QLatin1Char('@'), QLatin1Char('x')).replace(QLatin1Char(','), QLatin1Char('x'));
    std::vector<double> numbers;
    for (const QString& piece : separated.split(QLatin1Char('x'), Qt::SkipEmptyParts))
        if (const auto value = number(piece)) numbers.push_back(*value);
    if (numbers.size() != 4) return std::nullopt;
    return WindowFrame{numbers[0], numbers[1], numbers[2], numbers[3]};
}

QRect desktopRect(const WindowFrame& frame, const QRect& primaryScreen) {
    return QRect(primaryScreen.left() + coordinate(frame.left), primaryScreen.top() + coordinate(frame.top),
                 coordinate(frame.width), coordinate(frame.height));
}

}  // namespace brivon::host
