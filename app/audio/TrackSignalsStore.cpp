/*
 * Loads the analysed signals of a media path and remembers the outcome, good or bad. An ask goes
 * through ensure, which queues load; load resolves the path and tries the sidecar, and only
 * without a valid one does analyse fetch PCM from the host, run the engine in the background and
 * read back the sidecar it wrote. Each route ends in the done callback, which records the result
 * through complete, signals the change and then finishes the future. The maps and set are touched
 * without a lock, so calls belong on the store's own thread.
 */
#include "TrackSignalsStore.h"

#include "BrivonAudio.h"
#include "WaveformChannel.h"
#include "media/BackgroundTask.h"
#include "media/MediaStoreNotifier.h"
#include "media/RegularFile.h"
#include "platform/HostMessenger.h"
#include "state/WhenFinished.h"
#include "uiengine/MethodChannel.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <cmath>

namespace brivon {

const state::Provider<std::shared_ptr<TrackSignalsStore>> trackSignalsStoreProvider{
    "trackSignalsStore", [](state::Ref& ref) {
        state::Container& container = ref.container();
        // The media store is looked up at each load rather than here, so a store made before the
        // media store is ready can still find it later.
        return std::make_shared<TrackSignalsStore>(TrackSignalsStore::Services{
            .messenger = ref.read(hostMessengerProvider),
            .mediaStore = [&container] { return container.read(mediaStoreProvider); },
        });
    }};

const state::Provider<TrackSignalsView> trackSignalsProvider{"trackSignals", [](state::Ref& ref) {
                                                                 std::shared_ptr<TrackSignalsStore> store =
                                                                     ref.watch(trackSignalsStoreProvider);
                                                                 const QMetaObject::Connection connection = QObject::connect(
                                                                     store.get(), &TrackSignalsStore::changed,
                                                                     store.get(), [&ref] { ref.invalidateSelf(); });
                                                                 // The handler holds ref by reference, so it must not
                                                                 // stay connected to the store after this value is
                                                                 // disposed of.
                                                                 ref.onDispose([connection] { QObject::disconnect(connection); });
                                                                 return TrackSignalsView{std::move(store)};
                                                             }};

namespace {

// A sidecar that is missing or not a valid track-signals file gives null.
TrackSignalsPtr readSignals(const QString& file) {
    const std::unique_ptr<QFile> input = fileops::openRegularFileOrNull(file);
    if (!input) return nullptr;
    return TrackSignals::parse(input->readAll());
}

void logFailure(const QString& path, const QString& error) {
    qWarning().noquote() << QStringLiteral("[brivon] análise de áudio falhou (%1): %2").arg(path, error);
}

}  // namespace

// A null answer means pending or failed. Callers ask again after changed(); a failed path then
// starts no new load, so asking from a watcher does not loop.
TrackSignalsPtr TrackSignalsStore::lookup(const QString& path) {
    if (TrackSignalsPtr known = peek(path)) return known;
    ensure(path);
    return nullptr;
}

QFuture<TrackSignalsPtr> TrackSignalsStore::ensure(const QString& path) {
    if (TrackSignalsPtr known = peek(path)) return finishedFuture(std::move(known));
    if (hasFailed(path)) return finishedFuture(TrackSignalsPtr());
    if (const auto pending = inFlight_.constFind(path); pending != inFlight_.constEnd()) return *pending;

    // A load dropped unfinished, as when the store goes first, ends with none.
    auto promise = promiseWithFallback(TrackSignalsPtr());
    QFuture<TrackSignalsPtr> future = promise->future();
    // Recorded before the load is queued, so a second ask in the same turn gets this future
    // instead of starting another load.
    inFlight_.insert(path, future);
    // Started from the event loop, so that asking (often inside a holder's build) never hears a
    // change before it returns.
    QMetaObject::invokeMethod(
        this,
        [this, path, promise] {
            load(path, [self = QPointer<TrackSignalsStore>(this), path, promise](TrackSignalsPtr result) {
                // The store's own records are updated before the future finishes, so whoever waits
                // on it already finds the result with peek or hasFailed. If the store is gone, the
                // promise is still answered.
                if (self) {
                    self->inFlight_.remove(path);
                    self->complete(path, result);
                }
                promise->addResult(std::move(result));
                promise->finish();
            });
        },
        Qt::QueuedConnection);
    return future;
}

QFuture<QList<TrackSignalsPtr>> TrackSignalsStore::ensureAll(const QStringList& paths) {
    auto promise = promiseWithFallback(QList<TrackSignalsPtr>(paths.size()));
    QFuture<QList<TrackSignalsPtr>> future = promise->future();
    // With no paths no continuation would ever run to finish the promise, so it is finished here.
    if (paths.isEmpty()) {
        promise->addResult(QList<TrackSignalsPtr>());
        promise->finish();
        return future;
    }
    struct Gather {
        QList<TrackSignalsPtr> results;
        qsizetype left = 0;
    };
    // Shared by the continuations: each fills the slot of its own index, so order holds whichever
    // load ends first. For three paths left goes 3, 2, 1, 0, and the last one delivers the list. A
    // path given twice counts twice and shares one load.
    auto gather = std::make_shared<Gather>(Gather{QList<TrackSignalsPtr>(paths.size()), paths.size()});
    for (qsizetype i = 0; i < paths.size(); ++i)
        state::whenFinished(ensure(paths[i]), this, [promise, gather, i](QFuture<TrackSignalsPtr> done) {
            // A future that ended without a result leaves its slot null but still counts down.
            if (done.resultCount() > 0) gather->results[i] = done.result();
            if (--gather->left > 0) return;
            promise->addResult(gather->results);
            promise->finish();
        });
    return future;
}

void TrackSignalsStore::complete(const QString& path, TrackSignalsPtr result) {
    if (result)
        loaded_.insert(path, std::move(result));
    else
        failed_.insert(path);
    // Emitted after the result is recorded, since listeners may look the path up at once.
    emit changed();
}

// Calls done on each way out, with null for a failure. A missing media store and a path that does
// not resolve both end in the catch, which logs them.
void TrackSignalsStore::load(const QString& path, Done done) {
    QString media;
    try {
        const std::shared_ptr<const MediaStore> store =
            requireMediaStore(services_.mediaStore ? services_.mediaStore() : nullptr);
        const std::optional<QString> resolved = store->resolve(path);
        if (!resolved) throw std::runtime_error("caminho de mídia inválido");
        media = *resolved;
    } catch (const std::exception& error) {
        logFailure(path, QString::fromUtf8(error.what()));
        return done(nullptr);
    }
    if (TrackSignalsPtr sidecar = readSignals(media + ".signals")) return done(std::move(sidecar));
    analyse(path, media, std::move(done));
}

void TrackSignalsStore::analyse(const QString& path, const QString& media, Done done) {
    // The raw sound goes to a folder only this user can enter, under a name nobody can guess, and
    // goes away with the folder once the analysis is over.
    auto folder = std::make_shared<QTemporaryDir>();
    if (!folder->isValid()) {
        logFailure(path, folder->errorString());
        return done(nullptr);
    }
    const QString pcm = folder->filePath(QStringLiteral("brivon_%1.pcm").arg(qHash(media)));
    const QString sidecar = media + ".signals";
    const ui::MethodChannel channel(waveformChannelName, services_.messenger);
    channel.invokeMethod(
        QStringLiteral("pcm"), ui::ChannelValue::Map{{"path", media}, {"out", pcm}},
        [self = QPointer<TrackSignalsStore>(this), path, pcm, sidecar, folder, done](ui::MethodReply reply) {
            if (!self) {
                folder->remove();
                return done(nullptr);
            }
            // No host handler, a host error or no sound: nothing to analyse, and nothing to log.
            const double rate = reply.isSuccess() ? reply.value().value("sampleRate").asDouble().value_or(0) : 0;
            // Written as a negated comparison so that NaN is refused too. A failed reply gives 0
            // and stops here, as does 0.5, which would become 0 as an int; 44100.0 goes on as
            // 44100.
            if (!(rate >= 1) || !std::isfinite(rate)) {
                folder->remove();
                return done(nullptr);
            }
            const int sampleRate = static_cast<int>(rate);
            // Copied out on this thread, so the background worker never touches the store.
            const QString executableFolder = self->services_.executableFolder;
            QFuture<int> frames = runInBackground([pcm, sampleRate, sidecar, executableFolder] {
                return BrivonAudio::analyzeFile(pcm, sampleRate, sidecar, executableFolder);
            });
            state::whenFinished(frames, self.data(), [path, sidecar, folder, done](QFuture<int> finished) {
                folder->remove();
                int written = 0;
                try {
                    // Rethrows what the worker threw; written then stays 0 and the load ends as
                    // failed.
                    written = finished.result();
                } catch (const std::exception& error) {
                    logFailure(path, QString::fromUtf8(error.what()));
                }
                // The result is parsed from the file just written, the same way a later run will
                // read it, so an invalid sidecar counts as a failure even when frames were
                // written.
                done(written > 0 ? readSignals(sidecar) : nullptr);
            });
        });
}

}  // namespace brivon
