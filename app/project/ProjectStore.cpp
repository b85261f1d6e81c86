#include "ProjectStore.h"

#include "ProjectArchive.h"
#include "ProjectFiles.h"
#include "ProjectId.h"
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

    void write(const Project& project) const {
        requireValidId(project.id);
        fileops::makeFolder(folder(project.id));
        fileops::writeAtomically(folder(project.id) + u'/' + ProjectArchive::documentName, encodeJson(project.toJson(), JsonStyle::indented));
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

    void removeFolder(const QString& id) const noexcept {
        try {
            removeProjectFolder(projects(), id);
        } catch (const FileError&) {
            // The failure that led here is the one to report.
        }
    }
};

ScenePtr startingScene(const AppLocalizations& l10n) {
    return Scene::make({.outputs = {OutputDef::make({.id = QStringLiteral("out-1"),
                                                     .name = l10n.defaultOutputName(1),
                                                     .resolution = QSizeF(1920, 1080)})},
                        .transition = std::chrono::milliseconds(300),
                        .autoGoBeats = 0});
}

// The staging folder of an import goes once the import ends, however it ends.
void removeStaging(const ProjectArchive::Staged& staged) {
    if (staged.staging && staged.staging->isValid() && !staged.staging->remove())
        qWarning().noquote() << QStringLiteral("[project] não foi possível apagar a pasta temporária ") + staged.staging->path();
}

QFuture<void> importEach(std::shared_ptr<MediaLibrary> library, std::shared_ptr<const ProjectArchive::Staged> staged,
                         std::size_t next, QObject* context) {
    if (next == staged->libraryFiles.size()) return finishedFuture();
    return library->import(staged->libraryFiles[next], {.move = true})
        .then(context, [library, staged, next, context](const MediaItem&) {
            return importEach(library, staged, next + 1, context);
        })
        .unwrap();
}

}  // namespace

ProjectStore::ProjectStore(std::shared_ptr<const MediaStore> store, std::shared_ptr<MediaLibrary> library,
                           Localizations l10n)
    : store_(std::move(store)), library_(std::move(library)), l10n_(std::move(l10n)) {}

QString ProjectStore::dirOf(const QString& id) const {
    return store_->root() + QStringLiteral("/projects/") + id;
}

QString ProjectStore::mediaDirOf(const QString& id) {
    return QStringLiteral("projects/") + id + QStringLiteral("/media");
}

QFuture<ProjectListing> ProjectStore::listing() {
    return runInBackground([disk = Disk{store_->root(), l10n_()}] {
        ProjectListing listing;
        for (const QFileInfo& folder : disk.folders()) {
            try {
                if (isValidProjectId(folder.fileName())) disk.removeWriteLeftovers(folder.fileName());
                listing.projects.push_back(disk.read(folder.fileName()));
            } catch (const std::exception& e) {
                // Not a project this version can open; its files stay on the disk.
                if (!QFileInfo::exists(folder.filePath() + u'/' + ProjectArchive::documentName)) continue;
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
        fileops::makeFolder(disk.folder(project->id) + QStringLiteral("/media"));
        disk.write(*project);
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

QFuture<void> ProjectStore::remove(const QString& id) {
    return runInBackground([disk = Disk{store_->root(), l10n_()}, id] {
        Disk::requireValidId(id);
        removeProjectFolder(disk.projects(), id);
    });
}

QFuture<ProjectPtr> ProjectStore::duplicate(const QString& id) {
    return runInBackground([disk = Disk{store_->root(), l10n_()}, id] {
        const ProjectPtr source = disk.read(id);
        const QDateTime now = QDateTime::currentDateTime();
        const QString newId = newProjectId();
        try {
            copyProjectFolder(disk.folder(id), disk.folder(newId));
            ProjectPtr copy = Project::make({.id = newId,
                                             .name = disk.l10n->copySuffix(source->name),
                                             .createdAt = now,
                                             .updatedAt = now,
                                             .scene = withPathPrefix(source->scene, mediaDirOf(id), mediaDirOf(newId))});
            disk.write(*copy);
            return copy;
        } catch (...) {
            disk.removeFolder(newId);
            throw;
        }
    });
}

QFuture<void> ProjectStore::exportToFile(const QString& id, const QString& archivePath) {
    return runInBackground([disk = Disk{store_->root(), l10n_()}, store = store_, id, archivePath] {
        const ProjectPtr project = disk.read(id);
        ProjectArchive::write(*store, disk.folder(id), *project, archivePath);
    });
}

QFuture<ProjectPtr> ProjectStore::importFromFile(const QString& archivePath) {
    const Disk disk{store_->root(), l10n_()};
    return runInBackground([disk, store = store_, archivePath] {
               return std::make_shared<const ProjectArchive::Staged>(ProjectArchive::stage(*store, archivePath, *disk.l10n));
           })
        .then(&context_,
              [this, disk](std::shared_ptr<const ProjectArchive::Staged> staged) {
                  return importEach(library_, staged, 0, &context_)
                      .then(&context_,
                            [disk, staged] {
                                return runInBackground([disk, staged] {
                                    const ProjectArchive::Staged& s = *staged;
                                    ProjectPtr project = Project::make(
                                        {.id = s.newId,
                                         .name = s.archived->name,
                                         .createdAt = s.archived->createdAt,
                                         .updatedAt = QDateTime::currentDateTime(),
                                         .scene = withPathPrefix(s.archived->scene, mediaDirOf(s.archived->id), mediaDirOf(s.newId))});
                                    disk.write(*project);
                                    return project;
                                });
                            })
                      .unwrap()
                      .then(&context_, [disk, staged](QFuture<ProjectPtr> done) {
                          removeStaging(*staged);
                          try {
                              return done.result();
                          } catch (...) {
                              disk.removeFolder(staged->newId);
                              throw;
                          }
                      });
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
