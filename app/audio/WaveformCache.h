#pragma once

#include "Waveform.h"
#include "media/MediaStore.h"
#include "state/Provider.h"
#include "uiengine/Messenger.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace brivon {

// Waveforms by media path, once per run: from the "<file>.peaks.json" sidecar when there is one,
// else from the host's "peaks", which are then written to the sidecar. A result, none included, is
// kept for the whole run and shared by every request. Lives on the UI thread.
class WaveformCache : public QObject {
    Q_OBJECT
public:
    struct Services {
        ui::Messenger messenger;
        // The engine's media store, null before it was initialised.
        std::function<std::shared_ptr<const MediaStore>()> mediaStore;
    };

    static constexpr int peakCount = 1000;

    explicit WaveformCache(Services services) : services_(std::move(services)) {}

    // The path's waveform, or null when it cannot be had. Fails with MediaStoreNotReady when the
    // media store was not initialised.
    QFuture<WaveformPtr> of(const QString& path);

    // The sidecar's form: {"duration": seconds, "peaks": [...]}; null when either key is missing
    // or not of its type.
    static WaveformPtr fromJson(const QByteArray& json);
    static QByteArray toJson(const Waveform& waveform);

private:
    QFuture<WaveformPtr> load(const QString& path);

    Services services_;
    QHash<QString, QFuture<WaveformPtr>> results_;
};

// The one cache of a UI engine.
extern const state::Provider<std::shared_ptr<WaveformCache>> waveformCacheProvider;

}  // namespace brivon
