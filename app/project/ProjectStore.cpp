#include "ProjectStore.h"

#include "ProjectArchive.h"
#include "ProjectFiles.h"
#include "ProjectId.h"
#include "ProjectStaging.h"
#include "WorkStopped.h"
#include "l10n/L10n.h"
#include "media/BackgroundTask.h"
#include "media/FileOps.h"
#include "media/MediaStoreNotifier.h"
#include "media/ScenePaths.h"
#include "model/FormatError.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace brivon {

const state::Provider<ProjectStorePtr> projectStoreProvider{
    "projectStore", [](state::Ref& ref) {
        auto store = requireMediaStore(ref.watch(mediaStoreProvider));
        auto library = ref.watch(mediaLibraryProvider);
        state::Container* container = &ref.container();
        return std::make_shared<ProjectStore>(std::move(store), std::move(library),
                                              [container] { return container->read(l10nProvider); });
    }};

const state::FutureProvider<ProjectListing> projectListProvider{
    "projectList", [](state::Ref& ref) { return ref.watch(projectStoreProvider)->listing(); }};

namespace {

// What the atomic writer leaves of a document write that was cut short (a kill, a power cut): a
// hidden copy with a random suffix, ".project.json.1a2b3c4d.tmp".
bool isWriteLeftover(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\.") + QRegularExpression::escape(ProjectArchive::documentName) +
                                            QStringLiteral("\\.[0-9a-f]{8}\\.tmp$"));
    return pattern.match(name).hasMatch();
}

// The blocking operations on the project folders; safe on any thread.
struct Disk {
    QString root;
    std::shared_ptr<const AppLocalizations> l10n;
    // Set when the store goes: long work (a duplicate, an export, a delete) stops.
    std::shared_ptr<const std::atomic<bool>> stop = {};

    std::function<bool()> stopping() const {
        return [stop = stop] { return stop && stop->load(std::memory_order_relaxed); };
    }

    QString projects() const { return root + QStringLiteral("/projects"); }
    QString folder(const QString& id) const { return projects() + u'/' + id; }

    static void requireValidId(const QString& id) {
        if (!isValidProjectId(id)) throw FormatError(QStringLiteral("[project] id de projeto inválido: ") + id);
    }

    ProjectPtr read(const QString& id) const {
        requireValidId(id);
        const QByteArray bytes = fileops::readFile(folder(id) + u'/' + ProjectArchive::documentName, ProjectArchive::maxDocumentBytes);
        const Json json = decodeJson(bytes);
        if (!json.is_object()) throw JsonTypeError(QStringLiteral("[project] project.json não é um objeto"));
        ProjectPtr project = Project::fromJson(json, *l10n);
        // Saving it would write into another project's folder.
        if (project->id != id)
            throw FormatError(QStringLiteral("[project] a pasta %1 guarda o documento do projeto %2").arg(id, project->id));
        return project;
    }

    static void writeDocument(const QString& folder, const Project& project) {
        fileops::writeAtomically(folder + u'/' + ProjectArchive::documentName, encodeJson(project.toJson(), JsonStyle::indented));
    }

    void write(const Project& project) const {
        requireValidId(project.id);
        fileops::makeFolder(folder(project.id));
        writeDocument(folder(project.id), project);
    }

    // A new project made in a staging folder: `fill` puts its files into the folder it is given,
    // then the document is written and the folder renamed into place.
    void makeNew(const Project& project, const std::function<void(const QString&)>& fill) const {
        requireValidId(project.id);
        ProjectStaging staging(root, project.id, stopping());
        fill(staging.projectFolder());
        writeDocument(staging.projectFolder(), project);
        staging.place(projects());
    }

    // Removes the leftovers of cut writes from a project's folder; the temporary file of a write
    // that runs, and a leftover that does not go, stay.
    void removeWriteLeftovers(const QString& id) const {
        const QDir dir(folder(id));
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!isWriteLeftover(name)) continue;
            if (fileops::removeAbandonedTemporary(dir.filePath(name)))
                qInfo().noquote() << "[project] temporário de uma gravação interrompida apagado:" << dir.filePath(name);
        }
    }

    // The project folders, links to folders included.
    QFileInfoList folders() const {
        const QFileInfo info(projects());
        if (!info.exists()) return {};
        if (!info.isDir() || !info.isReadable() || !info.isExecutable())
            throw FileError(QStringLiteral("[project] não foi possível listar ") + projects(), FailureKind::FolderUnreadable,
                            QDir::toNativeSeparators(projects()));
        return QDir(projects()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
};

ScenePtr startingScene(const AppLocalizations& l10n) {
    return Scene::make({.outputs = {OutputDef::make({.id = QStringLiteral("out-1"),
                                                     .name = l10n.defaultOutputName(1),
                                                     .resolution = QSizeF(1920, 1080)})},
                        .transition = std::chrono::milliseconds(300),
                        .autoGoBeats = 0});
}

QFuture<void> importEach(std::shared_ptr<MediaLibrary> library, std::shared_ptr<const ProjectArchive::Staged> staged,
                         std::size_t next, QObject* context, ImportChecks checks, std::shared_ptr<MediaHold> hold) {
    if (next == staged->libraryFiles.size()) return finishedFuture();
    try {
        checks.requireRunning();
    } catch (...) {
        return failedFuture<void>();
    }
    return library->import(staged->libraryFiles[next], {.move = true, .hold = hold})
        .then(context,
              [library, staged, next, context, checks, hold](const MediaItem&) {
                  checks.at(ImportStep::libraryFileImported);
                  return importEach(library, staged, next + 1, context, checks, hold);
              })
        .unwrap();
}

// Writes the imported project's document in its staging and renames the project into place.
ProjectPtr placeImported(const Disk& disk, const ProjectArchive::Staged& staged, const ImportChecks& checks) {
    checks.at(ImportStep::beforeDocument);
    ProjectPtr project = Project::make({.id = staged.newId,
                                        .name = staged.archived->name,
                                        .createdAt = staged.archived->createdAt,
                                        .updatedAt = QDateTime::currentDateTime(),
                                        .scene = withPathPrefix(staged.archived->scene, ProjectStore::mediaDirOf(staged.archived->id),
                                                                ProjectStore::mediaDirOf(staged.newId))});
    Disk::writeDocument(staged.staging->projectFolder(), *project);
    checks.at(ImportStep::beforePlacing);
    staged.staging->place(disk.projects());
    checks.observe(ImportStep::placed);
    return project;
}

}  // namespace

ProjectStore::ProjectStore(std::shared_ptr<const MediaStore> store, std::shared_ptr<MediaLibrary> library,
                           Localizations l10n, ImportChecks::Observer observer)
    : store_(std::move(store)), library_(std::move(library)), l10n_(std::move(l10n)), importObserver_(std::move(observer)) {}

ProjectStore::~ProjectStore() {
    // Duplicates and exports under way stop too (WorkStopped), leaving nothing; deletes under way
    // hurry (ProjectStaging::hurriedRemoval).
    stopping_->store(true);
}

QString ProjectStore::dirOf(const QString& id) const {
    return store_->root() + QStringLiteral("/projects/") + id;
}

QString ProjectStore::mediaDirOf(const QString& id) {
    return QStringLiteral("projects/") + id + QStringLiteral("/media");
}

QFuture<ProjectListing> ProjectStore::listing() {
    // Beside the listing, which never reads them: thousands of files may wait there. A quit
    // stops it; the rest goes with a later listing.
    runInBackground([root = store_->root(), stopping = stopping_] {
        const auto stop = [stopping] { return stopping->load(std::memory_order_relaxed); };
        ProjectStaging::removeAbandoned(root, stop);
        // A delete stages beside the project where "projects" is on another disk than the root.
        ProjectStaging::removeAbandoned(root + QStringLiteral("/projects"), stop);
    });
    return runInBackground([disk = Disk{store_->root(), l10n_()}] {
        ProjectListing listing;
        for (const QFileInfo& folder : disk.folders()) {
            const bool named = isValidProjectId(folder.fileName());
            try {
                if (named) disk.removeWriteLeftovers(folder.fileName());
                listing.projects.push_back(disk.read(folder.fileName()));
            } catch (const std::exception& e) {
                // Not a project this version can open; its files stay on the disk. A folder named as
                // a project without its document may be one whose document was lost.
                if (!named && !QFileInfo::exists(folder.filePath() + u'/' + ProjectArchive::documentName)) continue;
                ++listing.unreadable;
                qWarning().noquote() << "[project] pasta de projeto ilegível ignorada:" << folder.filePath() << "-" << e.what();
            }
        }
        std::stable_sort(listing.projects.begin(), listing.projects.end(),
                         [](const ProjectPtr& a, const ProjectPtr& b) { return a->updatedAt > b->updatedAt; });
        return listing;
    });
}

QFuture<std::vector<ProjectPtr>> ProjectStore::list() {
    return listing().then([](const ProjectListing& listing) { return listing.projects; });
}

QFuture<ProjectPtr> ProjectStore::load(const QString& id) {
    return runInBackground([disk = Disk{store_->root(), l10n_()}, id] {
        Disk::requireValidId(id);
        disk.removeWriteLeftovers(id);
        return disk.read(id);
    });
}

QFuture<ProjectPtr> ProjectStore::save(ProjectPtr project) {
    return runInBackground([disk = Disk{store_->root(), l10n_()}, project] {
        ProjectPtr stored = project->copyWith({.updatedAt = QDateTime::currentDateTime()});
        disk.write(*stored);
        return stored;
    });
}

QFuture<ProjectPtr> ProjectStore::create(const QString& name) {
    const auto l10n = l10n_();
    const QDateTime now = QDateTime::currentDateTime();
    ProjectPtr project =
        Project::make({.id = newProjectId(), .name = name, .createdAt = now, .updatedAt = now, .scene = startingScene(*l10n)});
    return runInBackground([disk = Disk{store_->root(), l10n}, project] {
        disk.makeNew(*project, [](const QString& folder) { fileops::makeFolder(folder + QStringLiteral("/media")); });
        return project;
    });
}

QFuture<ProjectPtr> ProjectStore::rename(const QString& id, const QString& name) {
    return runInBackground([disk = Disk{store_->root(), l10n_()}, id, name] {
        ProjectPtr stored = disk.read(id)->copyWith({.name = name, .updatedAt = QDateTime::currentDateTime()});
        disk.write(*stored);
        return stored;
    });
}

// The project leaves the list whole before its files go (removeProjectFolder); a FileError
// leaves it listed, a FilesLeftBehind says it left with files that the next listing tries again.
QFuture<void> ProjectStore::remove(const QString& id) {
    return runInBackground([disk = Disk{store_->root(), l10n_(), stopping_}, id] {
        Disk::requireValidId(id);
        removeProjectFolder(disk.root, disk.projects(), id, disk.stopping());
    });
}

QFuture<ProjectPtr> ProjectStore::duplicate(const QString& id) {
    return runInBackground([disk = Disk{store_->root(), l10n_(), stopping_}, id] {
        const ProjectPtr source = disk.read(id);
        const QDateTime now = QDateTime::currentDateTime();
        const QString newId = newProjectId();
        ProjectPtr copy = Project::make({.id = newId,
                                         .name = disk.l10n->copySuffix(source->name),
                                         .createdAt = now,
                                         .updatedAt = now,
                                         .scene = withPathPrefix(source->scene, mediaDirOf(id), mediaDirOf(newId))});
        disk.makeNew(*copy, [&](const QString& folder) {
            copyProjectFolder(disk.folder(id), folder, [stopping = disk.stopping()] {
                if (stopping()) throw WorkStopped();
            });
        });
        return copy;
    });
}

QFuture<void> ProjectStore::exportToFile(const QString& id, const QString& archivePath) {
    return runInBackground([disk = Disk{store_->root(), l10n_(), stopping_}, store = store_, id, archivePath] {
        const ProjectPtr project = disk.read(id);
        ProjectArchive::write(*store, disk.folder(id), *project, archivePath, disk.stopping());
    });
}

QFuture<ProjectPtr> ProjectStore::importFromFile(const QString& archivePath) {
    const Disk disk{store_->root(), l10n_()};
    const ImportChecks checks(stopping_, importObserver_);
    return runInBackground([disk, store = store_, archivePath, checks] {
               return std::make_shared<const ProjectArchive::Staged>(ProjectArchive::stage(*store, archivePath, *disk.l10n, checks));
           })
        .then(&context_,
              [this, disk, checks](std::shared_ptr<const ProjectArchive::Staged> staged) {
                  // What the project names stays out of every clean-up of the library until it is in place.
                  const std::shared_ptr<MediaHold> hold = library_->hold(staged->archived->scene);
                  return importEach(library_, staged, 0, &context_, checks, hold)
                      .then(&context_,
                            [disk, staged, checks] {
                                return runInBackground([disk, staged, checks] { return placeImported(disk, *staged, checks); });
                            })
                      .unwrap()
                      .then(&context_,
                            [staged, hold](QFuture<ProjectPtr> done) {
                                hold->release();
                                // Off the UI thread: after a failure the whole project is still in it.
                                return runInBackground([staged, done] {
                                    staged->staging->remove();
                                    return done.result();
                                });
                            })
                      .unwrap();
              })
        .unwrap();
}

QFuture<ScenesInUse> ProjectStore::scenesInUse() {
    return runInBackground([disk = Disk{store_->root(), l10n_()}] {
        ScenesInUse inUse;
        for (const QFileInfo& folder : disk.folders()) {
            const QString document = folder.filePath() + u'/' + ProjectArchive::documentName;
            // A folder without a document is no project and references nothing.
            if (!QFileInfo(document).exists()) continue;
            try {
                inUse.scenes.push_back(disk.read(folder.fileName())->scene);
            } catch (const std::exception&) {
                try {
                    inUse.unreadableDocuments.push_back(fileops::readFile(document, ProjectArchive::maxDocumentBytes));
                } catch (const std::exception&) {
                    inUse.complete = false;
                }
            }
        }
        return inUse;
    });
}

}  // namespace brivon
