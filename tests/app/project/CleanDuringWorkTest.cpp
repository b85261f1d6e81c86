// The library's clean-up while work that will name library items is under way: an import whose
// media are in the library before its project is in place, and an opened project whose own media
// are copied into the library before its rewritten scene is saved. Each is held at that point,
// and a clean-up either runs whole there, or lists the projects there and removes after the work
// has ended.
#include "FakeTimers.h"
#include "ProjectTestSupport.h"

#include "media/MediaStoreNotifier.h"
#include "media/ScenePaths.h"
#include "project/CurrentProjectNotifier.h"
#include "state/Container.h"

#include <QPromise>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <functional>

namespace brivon::testing {
namespace {

enum class CleanTiming {
    // Lists and removes while the work is held.
    wholeWhileHeld,
    // Lists while the work is held, removes once it has ended.
    listedWhileHeldRemovedAfter,
};

const CleanTiming timings[] = {CleanTiming::wholeWhileHeld, CleanTiming::listedWhileHeldRemovedAfter};

std::string nameOf(CleanTiming timing) {
    return timing == CleanTiming::wholeWhileHeld ? "clean while held" : "listed while held, removed after";
}

QByteArray noise(int bytes, quint32 seed) {
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    return data;
}

ScenePtr sceneShowing(const QStringList& paths) {
    std::vector<QuadMappingPtr> layers;
    for (const QString& path : paths) layers.push_back(layerShowing("l" + QString::number(layers.size()), ImagePaint::make(path)));
    return Scene::defaultScene()->copyWith({.mappings = std::move(layers)});
}

// A clean-up whose listing is handed over by the test when it chooses.
struct DeferredClean {
    QPromise<ScenesInUse> listing;
    QFuture<CleanResult> result;

    void start(MediaLibrary& library) {
        listing.start();
        result = library.cleanUnusedListing([this] { return listing.future(); });
    }
    CleanResult finish(ScenesInUse listed) {
        listing.addResult(std::move(listed));
        listing.finish();
        return await(result);
    }
};

void expectEveryLibraryPathThere(const MediaRoot& media, const Scene& scene, qsizetype expected) {
    qsizetype named = 0;
    for (const QString& path : mediaPathsOf(scene)) {
        if (!path.startsWith("library/")) continue;
        ++named;
        EXPECT_TRUE(media.exists(path)) << path.toStdString();
    }
    EXPECT_EQ(named, expected);
}

// An archive of a project whose layers show library media that the importing root lacks.
QString archiveWithLibraryMedia(const MediaRoot& media, int files) {
    MediaRoot scratch;
    auto library = std::make_shared<MediaLibrary>(scratch.store());
    ProjectStore projects(scratch.store(), library, [] { return englishMessages(); });
    QStringList paths;
    for (int i = 0; i < files; ++i)
        paths.append(await(library->import(scratch.write(QStringLiteral("in/shot-%1.png").arg(i), noise(64 << 10, i + 1)))).path());
    const ProjectPtr show = await(projects.create("Show"));
    await(projects.save(show->copyWith({.scene = sceneShowing(paths)})));
    const QString archive = media.outside() + "/show.brvn";
    await(projects.exportToFile(show->id, archive));
    return archive;
}

// Ends a wait on the worker however the test ends.
struct Resume {
    QSemaphore& semaphore;
    ~Resume() { semaphore.release(); }
};

TEST(CleanDuringImport, TheMediaOfAnImportNotYetInPlaceStayAndOnlyUnusedItemsGo) {
    // The held import keeps one worker; the listing needs another.
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(2, QThreadPool::globalInstance()->maxThreadCount()));
    constexpr int files = 6;
    for (const CleanTiming timing : timings) {
        SCOPED_TRACE(nameOf(timing));
        MediaRoot media;
        const QString archive = archiveWithLibraryMedia(media, files);
        auto library = std::make_shared<MediaLibrary>(media.store());
        const MediaItem unused = await(library->import(media.write(media.outside() + "/unused.png", "nobody shows this")));
        QSemaphore reached;
        QSemaphore resume;
        ProjectStore projects(media.store(), library, [] { return englishMessages(); }, [&](ImportStep step) {
            if (step != ImportStep::beforeDocument) return;
            reached.release();
            resume.acquire();
        });

        const QFuture<ProjectPtr> importing = projects.importFromFile(archive);
        ASSERT_TRUE(runUntil([&] { return reached.tryAcquire(); }));
        {
            Resume resumeAtEnd{resume};
            ASSERT_EQ(library->items().size(), files + 1u) << "the library step is done";
            if (timing == CleanTiming::wholeWhileHeld) {
                const CleanResult cleaned = await(library->cleanUnusedListing([&] { return projects.scenesInUse(); }));
                EXPECT_EQ(cleaned.removed, 1);
            } else {
                DeferredClean clean;
                clean.start(*library);
                const ScenesInUse listed = await(projects.scenesInUse());
                resume.release();
                await(importing);
                EXPECT_EQ(clean.finish(listed).removed, 1);
            }
        }
        const ProjectPtr imported = await(importing);
        EXPECT_FALSE(media.exists(unused.path()));
        expectEveryLibraryPathThere(media, *await(projects.load(imported->id))->scene, files);
    }
}

class CleanDuringMigration : public ProjectFixture {
protected:
    CleanDuringMigration() { await(container.notifier(mediaStoreProvider).init()); }

    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>();
    state::Container container{{mediaRootProvider.overrideWithValue(media.root()),
                                oneShotTimersProvider.overrideWithValue(timers)}};
};

TEST_F(CleanDuringMigration, AnOpenedProjectsMediaCopiedIntoTheLibraryStayUntilItsSceneIsSaved) {
    for (const CleanTiming timing : timings) {
        SCOPED_TRACE(nameOf(timing));
        const auto projects = container.read(projectStoreProvider);
        const auto shared = container.read(mediaLibraryProvider);
        const MediaItem unused = await(shared->import(media.write(media.outside() + "/unused.png", "nobody shows this")));
        const ProjectPtr show = await(projects->create("Older"));
        const QString own = ProjectStore::mediaDirOf(show->id);
        QStringList paths;
        for (int i = 0; i < 2; ++i) {
            paths.append(own + QStringLiteral("/wall-%1.png").arg(i));
            media.write(paths.back(), noise(4096, 100 + i + (timing == CleanTiming::wholeWhileHeld ? 0 : 10)));
        }
        await(projects->save(show->copyWith({.scene = sceneShowing(paths)})));

        // Held as the last copy enters the library: the first one is the migration's alone by then.
        const std::size_t before = shared->items().size();
        DeferredClean deferred;
        ScenesInUse listed;
        bool cleaned = false;
        const state::Subscription listening = shared->addListener([&] {
            if (cleaned || shared->items().size() != before + paths.size()) return;
            cleaned = true;
            if (timing == CleanTiming::wholeWhileHeld) {
                EXPECT_EQ(await(shared->cleanUnusedListing([&] { return projects->scenesInUse(); })).removed, 1);
            } else {
                deferred.start(*shared);
                listed = await(projects->scenesInUse());
            }
        });
        await(container.notifier(currentProjectProvider).open(show->id));
        ASSERT_TRUE(cleaned);
        if (timing == CleanTiming::listedWhileHeldRemovedAfter) {
            EXPECT_EQ(deferred.finish(listed).removed, 1);
        }

        EXPECT_FALSE(media.exists(unused.path()));
        const ScenePtr saved = await(projects->load(show->id))->scene;
        expectEveryLibraryPathThere(media, *saved, paths.size());
        for (const QString& path : paths) EXPECT_FALSE(media.exists(path)) << "the originals went once the scene was saved";
        container.notifier(currentProjectProvider).close();
    }
}

}  // namespace
}  // namespace brivon::testing
