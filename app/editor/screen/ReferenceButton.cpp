/*
 * Builds the button with its icon and object name and leaves it disabled.
 */
#include "ReferenceButton.h"

#include "ToolbarButton.h"
#include "l10n/LocalizationScope.h"
#include "theme/BrivonIcons.h"

#include <QToolButton>

namespace brivon {

QToolButton* makeReferenceButton(state::Container&, QWidget* parent) {
    QToolButton* button = toolbarIconButton(brivonIcon(QStringLiteral("photo-reference")), parent);
    button->setObjectName(QStringLiteral("referenceMenu"));
    // Without a localization in reach of the parent, the button is still made, but has no tooltip
    // or accessible name.
    if (const auto l10n = LocalizationScope::nearest(parent)) {
        button->setToolTip(l10n->editorReferenceTooltip());
        button->setAccessibleName(l10n->editorReferenceTooltip());
    }
    button->setEnabled(false);
    return button;
}

}  // namespace brivon
