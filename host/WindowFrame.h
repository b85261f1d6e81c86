#pragma once

#include <QRect>
#include <QString>

#include <optional>

namespace brivon::host {

// The main window's outer frame as BRIVON_WINDOW gives it: "<width>x<height>@<left>,<top>", the
// top measured downwards from the top edge of the primary screen.
struct WindowFrame {
    double width = 0;
    double height = 0;
    double left = 0;
    double top = 0;

    bool operator==(const WindowFrame&) const = default;
};

// Every "@" and "," counts as an "x"; the text is split at each "x" (empty pieces dropped), pieces
// that are not whole decimal numbers are dropped, and exactly four numbers must remain: width,
// height, left, top. No range check: negative and zero values pass.
std::optional<WindowFrame> parseWindowFrame(const QString& text);

// The frame on the virtual desktop, whose y already grows downwards: left and top are offsets
// from the primary screen's top-left corner.
QRect desktopRect(const WindowFrame& frame, const QRect& primaryScreen);

}  // namespace brivon::host
