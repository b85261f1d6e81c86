/*
 * Turns a chosen transform mode or one-shot action into changes of the scene held in the
 * container. Both paths read the selection, look the layer up by its id and stop quietly when
 * either is missing. The pop-up menu sends its entries through the same two methods, so the
 * selected layer is looked up when an entry is taken, not when the menu opens. The object holds
 * nothing but a reference to the container, which must outlive any menu still open.
 */
#include "TransformCommands.h"

#include "show/CanvasToolProviders.h"
#include "analytics/Analytics.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "show/SelectionNotifier.h"
#include "l10n/L10n.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"

#include <QMenu>

#include <algorithm>
#include <numbers>

namespace brivon {

void TransformCommands::selectMode(TransformMode mode) {
    // Set before the selection is looked at, so the mode changes even with nothing selected.
    container_.notifier(transformModeProvider).set(mode);
    if (mode != TransformMode::mesh) return;
    const std::optional<QString> selected = container_.read(selectionProvider);
    if (!selected) return;
    const QuadMappingPtr layer = container_.read(sceneProvider)->mappingById(*selected);
    // A mesh the layer already has is kept: choosing the mode again must not flatten it.
    if (!layer || layer->mesh || !usesHomography(layer->shape->kind)) return;
    container_.notifier(sceneProvider).setMesh(layer->id, MeshWarp::flat(MeshWarp::defaultCells, MeshWarp::defaultCells));
}

void TransformCommands::apply(TransformAction action) {
    const std::optional<QString> selected = container_.read(selectionProvider);
    if (!selected) return;
    const QuadMappingPtr layer = container_.read(sceneProvider)->mappingById(*selected);
    // Checked before the event is tracked, so an action on a locked layer is neither counted nor
    // carried out.
    if (!layer || layer->locked) return;
    container_.read(analyticsProvider)->track(QStringLiteral("use.") + transformActionEventName(action));
    SceneNotifier& scene = container_.notifier(sceneProvider);
    switch (action) {
    // A turn needs only the layer's id and an angle, positive for clockwise, so the three turns
    // return before the shape at the playhead is resolved.
    case TransformAction::rotate90cw: scene.rotateShape(layer->id, std::numbers::pi / 2); return;
    case TransformAction::rotate90ccw: scene.rotateShape(layer->id, -std::numbers::pi / 2); return;
    case TransformAction::rotate180: scene.rotateShape(layer->id, std::numbers::pi); return;
    default: break;
    }
    const ShapePtr shown = layer->resolveAt(container_.read(playbackProvider).time)->shape;
    switch (action) {
    case TransformAction::flipH: scene.applyShape(layer->id, shown->flipHorizontal()); return;
    case TransformAction::flipV: scene.applyShape(layer->id, shown->flipVertical()); return;
    case TransformAction::reset:
        // The rectangle brings four corners for four vertices, so the count stays the same and the
        // keyframes need not be dropped.
        if (shown->vertices.size() == 4) {
            scene.applyShape(layer->id, shown->boundingRect());
        } else {
            // Four corners do not fit another vertex count: the outline becomes the rectangle's
            // quad, and keyframes of vertices it no longer has (or that would pull it out of
            // shape) go with the old outline.
            scene.replaceMapping(
                layer->copyWith({.shape = shown->boundingRect(), .keyframes = withoutVertexKeyframes(layer->keyframes)}),
                std::nullopt);
        }
        return;
    default: return;
    }
}

QMenu* TransformCommands::showMenu(QWidget* parent, const QPoint& globalPosition) {
    // Modes in the current language, actions in the language of the view the menu opens over.
    const auto l10n = container_.read(l10nProvider);
    const auto view = AppLocalizations::of(parent);
    const QRgb iconColour = brivonColors::onSurface;
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const TransformMode current = container_.read(transformModeProvider);
    for (const TransformMode mode : allTransformModes) {
        QAction* entry = menu->addAction(transformModeLabel(mode, *l10n));
        entry->setIcon(mode == current ? brivonIcon(QStringLiteral("check"), iconColour) : QIcon());
        // Builds a new TransformCommands from the container, because the menu stays open after
        // this call and the object that opened it may be gone by then.
        QObject::connect(entry, &QAction::triggered, menu, [&container = container_, mode] { TransformCommands(container).selectMode(mode); });
    }
    menu->addSeparator();
    for (const TransformAction action : allTransformActions) {
        QAction* entry = menu->addAction(brivonIcon(transformActionIconName(action), iconColour), transformActionLabel(action, *view));
        QObject::connect(entry, &QAction::triggered, menu, [&container = container_, action] { TransformCommands(container).apply(action); });
    }
    // Returns at once; the entries run later from the event loop.
    menu->popup(globalPosition);
    return menu;
}

}  // namespace brivon
