#include "AddLayerSheet.h"

#include "editor/SceneNotifier.h"
#include "editor/controls/ActionSheet.h"
#include "l10n/AppLocalizations.h"
#include "state/Container.h"

#include <QPointer>
#include <QWidget>

namespace brivon {

namespace {

const QString blankAction = QStringLiteral("blank");

}  // namespace

void showAddLayerSheet(QWidget* view, state::Container& container) {
    const auto l10n = AppLocalizations::of(view);
    const QPointer<QWidget> alive(view);
    const std::optional<QString> chosen = showActionSheet(
        view, {{.action = blankAction, .title = l10n->addBlankLayer(), .subtitle = l10n->addBlankLayerSubtitle(),
                .icon = QStringLiteral("layer-blank")}});
    if (!alive || !chosen) return;
    if (*chosen == blankAction) container.notifier(sceneProvider).addBlank();
}

}  // namespace brivon
