#pragma once

#include "LibraryCatalog.h"
#include "state/Notifier.h"

#include <QObject>

namespace brivon {

// The one writer of the remote catalogue the grid lists: the cached catalogue at once, then the
// one the background refresh brings.
class RemoteCatalogNotifier : public state::Notifier<LibraryCatalogPtr> {
protected:
    LibraryCatalogPtr build(state::Ref& ref) override;

private:
    int generation_ = 0;
    // Owns the refresh's continuation, so none outlives the notifier.
    QObject context_;
};

extern const state::NotifierProvider<RemoteCatalogNotifier> remoteCatalogNotifierProvider;

}  // namespace brivon
