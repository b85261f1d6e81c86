#include "AddLayerSheet.h"

#include "show/DerivedScenes.h"
#include "show/SceneNotifier.h"
#include "widgets/ActionSheet.h"
#include "editor/pickers/ApplyContentChoice.h"
#include "editor/pickers/ContentPicker.h"
#include "l10n/AppLocalizations.h"
#include "model/TextPaint.h"
#include "state/Container.h"
#include "widgets/DialogHome.h"

#include <QWidget>

namespace brivon {

namespace {

const QString blankAction = QStringLiteral("blank");
const QString contentAction = QStringLiteral("content");

// A text stands in a box half the output high and 0.28125 × the output's aspect ratio wide
// (half of a 16:9 output), centred.
ShapePtr textBox(const Scene& scene) {
    const double aspect = scene.outputs.empty() ? 16.0 / 9.0 : scene.outputs.front()->aspectRatio();
    const double halfWidth = 0.28125 * aspect / 2;
    return Shape::quad({QPointF(0.5 - halfWidth, 0.25), QPointF(0.5 + halfWidth, 0.25), QPointF(0.5 + halfWidth, 0.75),
                        QPointF(0.5 - halfWidth, 0.75)});
}

void addLayerWithContent(QWidget* view, state::Container& container) {
    const std::optional<ContentChoice> choice = showContentPicker(view, container);
    if (!choice) return;
    if (const auto* paint = std::get_if<PaintChoice>(&*choice); paint && paint->paint && paint->paint->as<TextPaint>()) {
        container.notifier(sceneProvider).addShape(textBox(*container.read(editorSceneProvider)), paint->name, paint->paint);
        return;
    }
    applyContentChoice(container, *choice);
}

}  // namespace

void showAddLayerSheet(QWidget* opener, state::Container& container) {
    // The new layer needs only the show: the sheets answer to the opener's page, which a relayout
    // does not replace.
    QWidget* const view = DialogHome::of(opener);
    const auto l10n = AppLocalizations::of(view);
    const std::optional<QString> chosen = showActionSheet(
        view, {{.action = blankAction, .title = l10n->addBlankLayer(), .subtitle = l10n->addBlankLayerSubtitle(),
                .icon = QStringLiteral("layer-blank")},
               {.action = contentAction, .title = l10n->addContentLayer(), .subtitle = l10n->addContentLayerSubtitle(),
                .icon = QStringLiteral("image")}});
    if (!chosen) return;
    if (*chosen == blankAction)
        container.notifier(sceneProvider).addBlank();
    else if (*chosen == contentAction)
        addLayerWithContent(view, container);
}

}  // namespace brivon
