#pragma once

#include <QString>

#include <array>

namespace brivon {

class AppLocalizations;

// What a press on the mapping canvas does. The order is the values' order, not the palette's.
enum class CanvasTool { select, hand, rotate, shape, pen, text, mask };

inline constexpr std::array<CanvasTool, 7> allCanvasTools{CanvasTool::select, CanvasTool::hand, CanvasTool::rotate,
                                                          CanvasTool::shape,  CanvasTool::pen,  CanvasTool::text,
                                                          CanvasTool::mask};

// "select", "hand", …
QString canvasToolName(CanvasTool tool);
// With the tool's key in brackets: "Select (V)".
QString canvasToolLabel(CanvasTool tool, const AppLocalizations& l10n);

}  // namespace brivon
