/*
 * Holds the open project as state and writes its edits to the store. An edit raises requested_ and
 * restarts the autosave timer; save() queues each write behind chain_, and written_ catches up
 * once a write succeeds. flush() saves until the two counters meet, and open() flushes first, then
 * loads the project, migrates its media and hands the scene to the editor. epoch_ rises on
 * opening, closing and disposal, so a callback that carries an older value leaves the state alone.
 */
#include "CurrentProjectNotifier.h"

#include "ProjectStore.h"
#include "SaveStateNotifier.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "media/BackgroundTask.h"
#include "media/MediaLibrary.h"
#include "state/ErrorText.h"
#include "state/WhenFinished.h"

#include <QDebug>

#include <stdexcept>

namespace brivon {

const state::NotifierProvider<SaveStateNotifier> saveStateProvider{"saveState"};
const state::NotifierProvider<CurrentProjectNotifier> currentProjectProvider{"currentProject"};

namespace {

using state::errorText;

// Runs `next` with the future's value, or fails `done` with its error.
template <class T, class F>
void then(const QFuture<T>& future, QObject* context, const std::shared_ptr<QPromise<void>>& done, F next) {
    state::whenFinished(future, context, [done, next = std::move(next)](QFuture<T> finished) mutable {
        try {
            // A step cut short (its owner went) has no value to go on with.
            if (finished.isCanceled() && finished.resultCount() == 0) {
                // A failed future counts as cancelled too: waiting rethrows its own error, and
                // only a plain cancellation reaches the throw below.
                finished.waitForFinished();
                throw std::runtime_error("[project] etapa interrompida antes de terminar");
            }
            if constexpr (std::is_void_v<T>) {
                finished.waitForFinished();
                next();
            } else {
                // The step runs inside the try, so what it throws itself also fails `done` and the
                // caller is not left waiting.
                next(finished.result());
            }
        } catch (...) {
            done->setException(std::current_exception());
            done->finish();
        }
    });
}

// Waits for work nobody awaits, so that its failure is at least logged after `prefix`.
void logFailure(const QFuture<void>& future, QObject* context, const QString& prefix) {
    state::whenFinished(future, context, [prefix](QFuture<void> finished) {
        try {
            finished.waitForFinished();
        } catch (...) {
            qWarning().noquote() << prefix + errorText(std::current_exception());
        }
    });
}

std::shared_ptr<QPromise<void>> startedPromise() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    return promise;
}

}  // namespace

// Both queues start out finished, so the first save or open has nothing to wait for.
CurrentProjectNotifier::CurrentProjectNotifier() : chain_(finishedFuture()), opening_(finishedFuture()) {}

CurrentProjectNotifier::~CurrentProjectNotifier() = default;

ProjectPtr CurrentProjectNotifier::build(state::Ref& ref) {
    // Dropping the timers cancels them; a save already under way still ends, but finds disposed_
    // set and changes no state.
    ref.onDispose([this] {
        disposed_ = true;
        ++epoch_;
        timer_.reset();
        retry_.reset();
    });
    ref.listen(sceneProvider, [this](const ScenePtr& scene) { scheduleSave(scene); });
    return nullptr;
}

std::shared_ptr<ProjectStore> CurrentProjectNotifier::store() {
    return ref().read(projectStoreProvider);
}

std::shared_ptr<MediaLibrary> CurrentProjectNotifier::library() {
    return ref().read(mediaLibraryProvider);
}

ScenePtr CurrentProjectNotifier::editedScene() {
    return ref().read(sceneProvider);
}

void CurrentProjectNotifier::setPending(bool pending) {
    ref().notifier(saveStateProvider).set(pending);
}

void CurrentProjectNotifier::scheduleSave(const ScenePtr& scene) {
    // loading_ marks the scene change that opened() makes itself, which is no edit.
    if (!state() || loading_) return;
    ++requested_;
    setPending(true);
    // This change's autosave takes over from a retry that waits.
    retry_.reset();
    // The timer is replaced, never destroyed from inside its own callback.
    timer_ = ref().read(oneShotTimersProvider)->start(autosaveDelay, [this, scene] { autosave(scene); });
}

void CurrentProjectNotifier::autosave(const ScenePtr& scene) {
    // Taken before the save starts, so a failure that arrives after another project was opened
    // starts no retry for it.
    const int epoch = epoch_;
    state::whenFinished(save(scene), &context_, [this, epoch](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            qWarning().noquote() << QStringLiteral("[project] autosave: ") + errorText(std::current_exception());
            retryLater(epoch);
        }
    });
}

// Tries the scene the editor holds then, quietly, until a save covers every change or the project
// changes; an edit, flush() or close() takes over.
void CurrentProjectNotifier::retryLater(int epoch) {
    if (disposed_ || epoch != epoch_ || !state() || written_ >= requested_) return;
    retry_ = ref().read(oneShotTimersProvider)->start(retryDelay, [this, epoch] {
        // Checked again because a save may have covered the edits, or the project may have
        // changed, during the delay.
        if (disposed_ || epoch != epoch_ || !state() || written_ >= requested_) return;
        // The scene is read now, not when the first save failed, so it matches the requested_ that
        // save() notes.
        state::whenFinished(save(editedScene()), &context_, [this, epoch](QFuture<void> done) {
            try {
                done.waitForFinished();
            } catch (...) {
                retryLater(epoch);
            }
        });
    });
}

QFuture<void> CurrentProjectNotifier::save(const ScenePtr& scene) {
    if (!state() || disposed_) return finishedFuture();
    const ProjectPtr project = state();
    const int epoch = epoch_;
    // Noted when the save is asked for, so edits made while it waits in the queue are not taken as
    // written. With 3 here and 4 by the end, written_ becomes 3 and the project stays pending.
    const int requested = requested_;
    std::shared_ptr<ProjectStore> projects;
    try {
        projects = store();
    } catch (...) {
        return failedFuture<void>();
    }

    auto result = startedPromise();
    // The chain's new tail ends with this save, whatever its outcome.
    auto tail = startedPromise();
    const QFuture<void> previous = chain_;
    // Replaced before any waiting, so a save() called right after this one queues behind it and
    // the writes reach the store in the order of the calls.
    chain_ = tail->future();
    state::whenFinished(previous, &context_, [this, projects, project, scene, epoch, requested, result, tail](QFuture<void>) {
        const QFuture<ProjectPtr> saving = projects->save(project->copyWith({.scene = scene}));
        state::whenFinished(saving, &context_, [this, project, epoch, requested, result, tail](QFuture<ProjectPtr> done) {
            try {
                const ProjectPtr saved = done.result();
                // The write itself stands even if the project was closed or replaced meanwhile;
                // only the counters and the state are left alone.
                if (!disposed_ && epoch_ == epoch && state() && state()->id == project->id) {
                    written_ = requested;
                    // Nothing changed since this save was asked for.
                    if (written_ == requested_) {
                        // With newer edits waiting this is skipped, as the stored copy would put
                        // an older scene, and perhaps an older name, back into the state.
                        setState(saved);
                        setPending(false);
                    }
                }
            } catch (...) {
                result->setException(std::current_exception());
            }
            result->finish();
            tail->finish();
        });
    });
    return result->future();
}

QFuture<void> CurrentProjectNotifier::flush() {
    // The steps below save at once, so neither timer is needed. Saves already queued end first,
    // and may leave nothing to write.
    timer_.reset();
    retry_.reset();
    auto done = startedPromise();
    state::whenFinished(chain_, &context_, [this, done](QFuture<void>) { flushStep(done); });
    return done->future();
}

void CurrentProjectNotifier::flushStep(std::shared_ptr<QPromise<void>> done) {
    // This ends the loop of flushStep and save(). With requested_ at 5 and written_ at 3, one save
    // brings written_ to 5 and the next step finishes.
    if (disposed_ || !state() || written_ >= requested_) {
        done->finish();
        return;
    }
    const int epoch = epoch_;
    state::whenFinished(save(editedScene()), &context_, [this, done, epoch](QFuture<void> saved) {
        try {
            saved.waitForFinished();
        } catch (...) {
            // The project stays open with its edits unwritten: the quiet retry goes on until a
            // save covers them; close() ends it.
            retryLater(epoch);
            done->setException(std::current_exception());
            return done->finish();
        }
        // Edits may have come in during the save, so the queue is waited for and the counters are
        // compared again.
        state::whenFinished(chain_, &context_, [this, done](QFuture<void>) { flushStep(done); });
    });
}

QFuture<void> CurrentProjectNotifier::open(const QString& id) {
    auto done = startedPromise();
    // Openings run one after another, and a failed one does not stop the next: of two quick calls,
    // the second starts when the first has ended.
    const QFuture<void> previous = opening_;
    opening_ = done->future();
    state::whenFinished(previous, &context_, [this, done, id](QFuture<void>) { load(done, id); });
    return done->future();
}

void CurrentProjectNotifier::load(std::shared_ptr<QPromise<void>> done, const QString& id) {
    if (disposed_) return done->finish();
    // The last project's edits are written before anything is replaced. Until opened() runs the
    // state is untouched, so a failure in any of these steps leaves that project open.
    then(flush(), &context_, done, [this, done, id] {
        if (disposed_) return done->finish();
        then(store()->load(id), &context_, done, [this, done](ProjectPtr project) {
            then(library()->migrateScene(project->scene, project->id), &context_, done,
                 [this, done, project](MigratedScene migrated) {
                     if (migrated.scene == project->scene) return opened(done, project);
                     // The new scene is stored before the old files are removed; the other way
                     // round, a failed save would leave the stored project naming deleted files.
                     then(store()->save(project->copyWith({.scene = migrated.scene})), &context_, done,
                          [this, done, migrated](ProjectPtr stored) {
                              // The saved scene names the copies now; a failed save lets go of them with this step.
                              migrated.hold->release();
                              // The saved scene no longer names the old files.
                              logFailure(library()->removeMigratedSources(migrated), &context_,
                                         QStringLiteral("[project] mídia migrada não apagada: "));
                              opened(done, stored);
                          });
                 });
        });
    });
}

void CurrentProjectNotifier::opened(std::shared_ptr<QPromise<void>> done, ProjectPtr project) {
    if (disposed_) return done->finish();
    // The new epoch goes with counters back at zero: a late save of the last project would
    // otherwise set written_ to a count that belongs to other edits.
    ++epoch_;
    requested_ = 0;
    written_ = 0;
    setState(project);
    setPending(false);
    loading_ = true;
    try {
        // A project opens at its start, stopped: nothing of the last one's transport carries over.
        ref().notifier(playbackProvider).stop();
        ref().notifier(sceneProvider).load(project->scene);
    } catch (...) {
        // Reset on this path as well, or scheduleSave would ignore every later edit.
        loading_ = false;
        done->setException(std::current_exception());
        return done->finish();
    }
    loading_ = false;
    done->finish();
}

// Writes nothing itself: an edit whose autosave still waits is dropped unless flush() ran before,
// while a save already queued goes on to the store.
void CurrentProjectNotifier::close() {
    timer_.reset();
    retry_.reset();
    ++epoch_;
    requested_ = 0;
    written_ = 0;
    // Cleared before the default scene loads, so scheduleSave finds no project and does not take
    // that change for an edit.
    setState(nullptr);
    setPending(false);
    ref().notifier(sceneProvider).load(Scene::defaultScene());
}

void CurrentProjectNotifier::setName(const QString& name) {
    if (!state()) return;
    // The name travels in the state, which save() copies when the timer fires; the scene is passed
    // along unchanged.
    setState(state()->copyWith({.name = name}));
    scheduleSave(editedScene());
}

}  // namespace brivon
