/*
 * Maps each canvas tool to a fixed identifier and to a localized label. Neither switch has a
 * default, so a compiler that warns about unhandled enumerators points at a newly added tool.
 */
#include "CanvasTool.h"

#include "l10n/AppLocalizations.h"

namespace brivon {

QString canvasToolName(CanvasTool tool) {
    switch (tool) {
    case CanvasTool::select: return QStringLiteral("select");
    case CanvasTool::hand: return QStringLiteral("hand");
    case CanvasTool::rotate: return QStringLiteral("rotate");
    case CanvasTool::shape: return QStringLiteral("shape");
    case CanvasTool::pen: return QStringLiteral("pen");
    case CanvasTool::text: return QStringLiteral("text");
    case CanvasTool::mask: return QStringLiteral("mask");
    }
    // Reached only by a value outside the enumerators, such as 7 cast to the type; the name is
    // then a null string.
    return {};
}

QString canvasToolLabel(CanvasTool tool, const AppLocalizations& l10n) {
    switch (tool) {
    case CanvasTool::select: return l10n.toolSelect();
    case CanvasTool::hand: return l10n.toolHand();
    case CanvasTool::rotate: return l10n.toolRotate();
    case CanvasTool::shape: return l10n.toolShape();
    case CanvasTool::pen: return l10n.toolPen();
    case CanvasTool::text: return l10n.toolText();
    case CanvasTool::mask: return l10n.toolMask();
    }
    return {};
}

}  // namespace brivon
