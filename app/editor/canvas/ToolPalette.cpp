/*
 * Builds the strip of tool buttons and keeps it in step with the container. A click does not touch
 * the buttons: it writes to the tool or scene notifier, and the subscriptions call refresh(),
 * which sets icons, texts, enabled state and the highlight from the values it reads. The shape
 * button also opens a menu that picks the shape kind and switches to the shape tool.
 */
#include "ToolPalette.h"

#include "show/CanvasToolNotifier.h"
#include "show/CanvasToolProviders.h"
#include "PaletteButton.h"
#include "show/HistoryNotifier.h"
#include "show/SceneNotifier.h"
#include "show/SelectionNotifier.h"
#include "l10n/L10n.h"
#include "state/ListenAll.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QKeySequence>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

#include <tuple>

namespace brivon {

namespace {

QString shapeIcon(ShapeKind kind) {
    // Without a default label the compiler can warn when a kind is added and not handled here.
    switch (kind) {
    case ShapeKind::ellipse: return QStringLiteral("circle");
    case ShapeKind::triangle: return QStringLiteral("triangle");
    // A polygon shares the quad's icon; the kind picker does not offer it as a choice.
    case ShapeKind::quad:
    case ShapeKind::polygon: return QStringLiteral("square");
    }
    return {};
}

QString toolIcon(CanvasTool tool, ShapeKind kind) {
    switch (tool) {
    case CanvasTool::select: return QStringLiteral("select");
    case CanvasTool::hand: return QStringLiteral("hand");
    case CanvasTool::rotate: return QStringLiteral("mode-rotate");
    case CanvasTool::shape: return shapeIcon(kind);
    case CanvasTool::pen: return QStringLiteral("pen");
    case CanvasTool::text: return QStringLiteral("text");
    case CanvasTool::mask: return QStringLiteral("mask");
    }
    return {};
}

}  // namespace

ToolPalette::ToolPalette(state::Container& container, QWidget* parent) : QFrame(parent), container_(container) {
    setStyleProperty(*this, "panel", true);
    setFixedWidth(paletteWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the content fill the viewport, so that the stretch at the end of the column keeps the
    // buttons at the top when there is room to spare.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    // Side margins of 4 leave 36 of the palette's 44 pixels, just the side of a button, so a
    // visible scroll bar would have no room.
    column->setContentsMargins(4, 6, 4, 6);
    column->setSpacing(4);
    const auto addButton = [&] {
        auto* button = new PaletteButton(content);
        column->addWidget(button, 0, Qt::AlignHCenter);
        return button;
    };
    // This list sets the order from top to bottom; tools_ sorts by enum value and serves for
    // lookup and refresh.
    for (const CanvasTool tool : {CanvasTool::select, CanvasTool::hand, CanvasTool::shape, CanvasTool::pen,
                                  CanvasTool::text, CanvasTool::mask}) {
        PaletteButton* button = addButton();
        tools_[tool] = button;
        connect(button, &QToolButton::clicked, this, [this, tool] { container_.notifier(canvasToolProvider).set(tool); });
    }
    PaletteButton* shape = tools_.at(CanvasTool::shape);
    // Both settings are needed: the mark alone is only painted, and a press on its corner counts
    // only when the button has a secondary action.
    shape->setDropDownMark(true);
    shape->setHasSecondary(true);
    connect(shape, &PaletteButton::secondaryRequested, this, [this] { pickShapeKind(); });

    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedWidth(PaletteButton::side - 8);
    column->addWidget(divider, 0, Qt::AlignHCenter);
    undo_ = addButton();
    redo_ = addButton();
    connect(undo_, &QToolButton::clicked, this, [this] { container_.notifier(sceneProvider).undo(); });
    connect(redo_, &QToolButton::clicked, this, [this] { container_.notifier(sceneProvider).redo(); });
    column->addStretch(1);
    // The content must have its layout before this call; QScrollArea would not show it if the
    // layout came later.
    scroll->setWidget(content);

    // These are the values refresh() reads. One that is read there but not listed here would go
    // stale on the buttons.
    subscriptions_ = state::listenAll(container_, [this] { refresh(); }, canvasToolProvider, shapeToolKindProvider,
                                      selectionProvider, historyProvider, l10nProvider);
    // The buttons were made without icons and texts; this fills them in for the first time.
    refresh();
}

ToolPalette::~ToolPalette() = default;

QToolButton* ToolPalette::toolButton(CanvasTool tool) const {
    // A tool without a button, such as rotate, gives null, so callers must check the result.
    const auto found = tools_.find(tool);
    return found == tools_.end() ? nullptr : found->second;
}

QToolButton* ToolPalette::undoButton() const {
    return undo_;
}

QToolButton* ToolPalette::redoButton() const {
    return redo_;
}

void ToolPalette::refresh() {
    // Tool labels are in the current language; the palette's own texts in its view's.
    const auto l10n = container_.read(l10nProvider);
    const auto view = AppLocalizations::of(this);
    const CanvasTool current = container_.read(canvasToolProvider);
    const ShapeKind kind = container_.read(shapeToolKindProvider);
    const bool selected = container_.read(selectionProvider).has_value();
    for (const auto& [tool, button] : tools_) {
        const bool isCurrent = tool == current;
        button->setEnabled(tool != CanvasTool::mask || selected);
        // The kind matters to the shape button alone, whose icon follows the last pick.
        button->setIcon(brivonIcon(toolIcon(tool, kind),
                                  isCurrent ? brivonColors::primary : brivonColors::onSurfaceVariant));
        button->setToolTip(canvasToolLabel(tool, *l10n));
        button->setAccessibleName(canvasToolLabel(tool, *l10n));
        setStyleProperty(*button, "current", isCurrent);
    }
    const History history = container_.read(historyProvider);
    // Text for the tips only; no shortcut is bound here. The native form follows the platform,
    // such as Ctrl+Z on Windows and the Command symbol on macOS.
    const QString undoKeys = QKeySequence(Qt::CTRL | Qt::Key_Z).toString(QKeySequence::NativeText);
    const QString redoKeys = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z).toString(QKeySequence::NativeText);
    // The two tuples form one initializer list, so their types must agree element by element.
    for (auto [button, enabled, icon, tip] :
         {std::tuple{undo_, history.canUndo, "undo", view->undoWithKeys(undoKeys)},
          std::tuple{redo_, history.canRedo, "redo", view->redoWithKeys(redoKeys)}}) {
        button->setEnabled(enabled);
        button->setIcon(brivonIcon(QString::fromLatin1(icon), brivonColors::onSurfaceVariant));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
    }
}

// Returns while the menu is still open, since popup() does not block; the choice arrives later
// through the triggered signals. The returned pointer must not be kept past the closing of the
// menu, which destroys it.
QMenu* ToolPalette::pickShapeKind() {
    const auto l10n = container_.read(l10nProvider);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(AppLocalizations::of(this)->shapeKindPicker());
    for (const ShapeKind kind : {ShapeKind::quad, ShapeKind::ellipse, ShapeKind::triangle}) {
        QAction* entry = menu->addAction(brivonIcon(shapeIcon(kind), brivonColors::onSurface),
                                         shapeKindLabel(kind, *l10n));
        connect(entry, &QAction::triggered, this, [this, kind] {
            // The kind is set before the tool, so whoever reacts to the tool change already reads
            // the new kind.
            container_.notifier(shapeToolKindProvider).set(kind);
            container_.notifier(canvasToolProvider).set(CanvasTool::shape);
        });
    }
    // popup() takes screen coordinates. The point is measured from the palette itself, so it stays
    // put when the column is scrolled.
    menu->popup(mapToGlobal(QPoint(width(), pickerOffset)));
    return menu;
}

}  // namespace brivon
