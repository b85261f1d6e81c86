/*
 * Attaches a message set to a widget as a child object and finds it again by climbing the parent
 * widgets, so the closest scope wins.
 */
#include "LocalizationScope.h"

#include <QWidget>

namespace brivon {

namespace {

LocalizationScope* scopeOn(const QWidget& view) {
    // Looks at direct children only; a deeper search could return the scope of a view nested below
    // this one.
    return view.findChild<LocalizationScope*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

LocalizationScope::LocalizationScope(QWidget& view, std::shared_ptr<const AppLocalizations> localizations)
    : QObject(&view), localizations_(std::move(localizations)) {}

void LocalizationScope::install(QWidget& view, std::shared_ptr<const AppLocalizations> localizations) {
    // An existing scope is updated in place, so a view keeps one scope. A new one is owned by the
    // view, its QObject parent, and dies with it.
    if (LocalizationScope* scope = scopeOn(view))
        scope->localizations_ = std::move(localizations);
    else
        new LocalizationScope(view, std::move(localizations));
}

std::shared_ptr<const AppLocalizations> LocalizationScope::nearest(const QWidget* view) {
    for (; view; view = view->parentWidget())
        if (const LocalizationScope* scope = scopeOn(*view)) return scope->localizations_;
    return nullptr;
}

}  // namespace brivon
