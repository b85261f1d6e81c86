#pragma once

#include "model/TrackSignals.h"
#include "state/Provider.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

namespace brivon {

// The analysed signals of audio files by media path, for the whole run. Loading them (sidecar
// file or analysis through the host and the engine) is not wired yet: lookup starts nothing, so
// every path stays unloaded.
class TrackSignalsStore : public QObject {
    Q_OBJECT
public:
    // The loaded signals, or null; never starts a load.
    TrackSignalsPtr peek(const QString& path) const { return loaded_.value(path); }
    // The loaded signals, or null after asking for them.
    virtual TrackSignalsPtr lookup(const QString& path) { return peek(path); }
    bool hasFailed(const QString& path) const { return failed_.contains(path); }

signals:
    // Once per finished load.
    void changed();

protected:
    // The end of a load: null counts as failed for the rest of the run.
    void complete(const QString& path, TrackSignalsPtr result);

private:
    QHash<QString, TrackSignalsPtr> loaded_;
    QSet<QString> failed_;
};

// The one store of a UI engine.
extern const state::Provider<std::shared_ptr<TrackSignalsStore>> trackSignalsStoreProvider;

// What watchers of trackSignalsProvider get: the store, handed out anew at each of its changes so
// that they recompute. No value equality on purpose.
struct TrackSignalsView {
    std::shared_ptr<TrackSignalsStore> store;
    TrackSignalsStore* operator->() const { return store.get(); }
};

extern const state::Provider<TrackSignalsView> trackSignalsProvider;

}  // namespace brivon
