#pragma once

#include "ImportChecks.h"
#include "Project.h"
#include "media/MediaLibrary.h"
#include "media/MediaStore.h"
#include "state/FutureProvider.h"
#include "state/Provider.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace brivon {

class AppLocalizations;

// The project folders under "projects/" in the media root, and their ".brvn" archives. Keeps no
// state of its own: every operation goes to the disk, off the UI thread, and fails through its
// future. Ids that name a folder must pass the identifier rule, and a folder whose document names
// another project does not load.
// The projects that load, and how many project folders do not: a folder holding a document that
// does not load, or one named as a project without its document.
struct ProjectListing {
    std::vector<ProjectPtr> projects;
    int unreadable = 0;
};

class ProjectStore {
public:
    // The message set current when an operation starts names new outputs and copies.
    using Localizations = std::function<std::shared_ptr<const AppLocalizations>()>;

    // `observer` is called at each step of every import (ImportStep), on the thread that runs it.
    ProjectStore(std::shared_ptr<const MediaStore> store, std::shared_ptr<MediaLibrary> library, Localizations l10n,
                 ImportChecks::Observer observer = {});
    // Imports under way stop at their next check and remove their staging.
    ~ProjectStore();
    ProjectStore(const ProjectStore&) = delete;
    ProjectStore& operator=(const ProjectStore&) = delete;

    const QString& mediaRoot() const { return store_->root(); }

    // Every project that loads, newest `updatedAt` first. Folders named as a project or holding a
    // document that do not load are counted and logged, and stay as they are; other folders are
    // left out. Staging folders that no running work holds are removed beside it, on a worker
    // of their own that stops when the store goes (ProjectStaging).
    QFuture<ProjectListing> listing();
    // The projects of listing().
    QFuture<std::vector<ProjectPtr>> list();
    QFuture<ProjectPtr> load(const QString& id);
    // Writes a copy stamped with the current time and returns it.
    QFuture<ProjectPtr> save(ProjectPtr project);
    // A project with one output "Output 1" at 1920 × 1080 and an empty media folder. New
    // projects (created, duplicated, imported) are made in a staging folder and appear whole.
    QFuture<ProjectPtr> create(const QString& name);
    QFuture<ProjectPtr> rename(const QString& id, const QString& name);
    // Deletes the project's folder, never following a link; nothing when there is none. Fails
    // with FilesLeftBehind when the project left the list but some of its files could not go.
    QFuture<void> remove(const QString& id);
    // A copy named "<name> (copy)" with a new id, its media folder copied and its scene's paths
    // moved to the new folder.
    QFuture<ProjectPtr> duplicate(const QString& id);

    // Writes the archive of a stored project; the file appears only once complete.
    QFuture<void> exportToFile(const QString& id, const QString& archivePath);
    // A new project (new id) from an archive; the archive's library media go into the library.
    // Hostile archives are refused before anything is written; what is unpacked is counted
    // against the same limits. Everything is unpacked into a staging folder; the project appears
    // under "projects/" whole, by one rename once its document is written, and the staging goes
    // however the import ends (a killed one at the next listing). Until then the library items
    // its scene names are held out of the library's clean-up.
    QFuture<ProjectPtr> importFromFile(const QString& archivePath);

    // The scenes of every stored project, for the media clean-up (see ScenesInUse).
    QFuture<ScenesInUse> scenesInUse();

    // The media root joined with "projects" and the id.
    QString dirOf(const QString& id) const;
    // "projects/<id>/media".
    static QString mediaDirOf(const QString& id);

private:
    std::shared_ptr<const MediaStore> store_;
    std::shared_ptr<MediaLibrary> library_;
    Localizations l10n_;
    ImportChecks::Observer importObserver_;
    // Set when the store goes; the imports' workers look at it between blocks.
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
    // Continuations that need the UI thread (library imports) run on it and die with the store.
    QObject context_;
};

using ProjectStorePtr = std::shared_ptr<ProjectStore>;

// The application's one store; MediaStoreNotReady before the media store is initialised.
extern const state::Provider<ProjectStorePtr> projectStoreProvider;
// ProjectStore::list of that store; invalidate it to list again.
extern const state::FutureProvider<ProjectListing> projectListProvider;

}  // namespace brivon
