#pragma once

#include "AppLocalizations.h"
#include "state/Notifier.h"

#include <memory>

namespace brivon {

// The message set of code that has no view: default names of new records, labels of
// enumerations, exporter progress. Portuguese until the root view sets the language in effect;
// the root view is its one writer.
class L10n : public state::Notifier<std::shared_ptr<const AppLocalizations>> {
public:
    const AppLocalizations& current() const { return *state(); }
    void setCurrent(std::shared_ptr<const AppLocalizations> localizations) { setState(std::move(localizations)); }

protected:
    std::shared_ptr<const AppLocalizations> build(state::Ref&) override {
        return lookupAppLocalizations(QStringLiteral("pt"));
    }
};

extern const state::NotifierProvider<L10n> l10nProvider;

}  // namespace brivon
