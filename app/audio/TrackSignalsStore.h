#pragma once

#include "media/MediaStore.h"
#include "model/TrackSignals.h"
#include "state/Provider.h"
#include "uiengine/Messenger.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace brivon {

// The analysed signals of audio files by media path, once per run: from the "<file>.signals"
// sidecar when it is valid, else by asking the host for the file's sound as raw PCM and having
// the engine analyse it on a background worker, which writes the sidecar. A path is loaded at most
// once: a failure stays failed until the next run. Lives on the UI thread.
class TrackSignalsStore : public QObject {
    Q_OBJECT
public:
    struct Services {
        // The app's end of the engine's channels; a handle of no engine answers nothing.
        ui::Messenger messenger;
        // The engine's media store, null before it was initialised.
        std::function<std::shared_ptr<const MediaStore>()> mediaStore;
        // Where the analysis worker looks for the engine library; empty: the executable's folder.
        QString executableFolder;
    };

    // A store without a host or media store: every load ends as failed.
    TrackSignalsStore() = default;
    explicit TrackSignalsStore(Services services) : services_(std::move(services)) {}

    // The loaded signals, or null; never starts a load.
    TrackSignalsPtr peek(const QString& path) const { return loaded_.value(path); }
    // The loaded signals, or null after asking for them.
    virtual TrackSignalsPtr lookup(const QString& path);
    // The loaded signals; null at once for a failed path; otherwise the path's one pending load,
    // started by the first ask. Always finishes through the event loop for a new load.
    QFuture<TrackSignalsPtr> ensure(const QString& path);
    // Finishes when ensure has finished for every path, with their results in order.
    QFuture<QList<TrackSignalsPtr>> ensureAll(const QStringList& paths);
    bool hasFailed(const QString& path) const { return failed_.contains(path); }

signals:
    // Once per finished load.
    void changed();

protected:
    // The end of a load: null counts as failed for the rest of the run.
    void complete(const QString& path, TrackSignalsPtr result);

private:
    using Done = std::function<void(TrackSignalsPtr)>;
    void load(const QString& path, Done done);
    void analyse(const QString& path, const QString& media, Done done);

    Services services_;
    QHash<QString, TrackSignalsPtr> loaded_;
    QHash<QString, QFuture<TrackSignalsPtr>> inFlight_;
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
