// Entries that are no regular files where the app reads what users and other programs place: a
// FIFO (whose open waits for a writer) and a link to a device (which reads without end). Each is
// unreadable, nothing waits on it, and it stays on the disk.
#include "ProjectTestSupport.h"

#include "brivon_engine.h"
#include "editor/reference/UiImageLoader.h"
#include "media/FileOps.h"
#include "media/VideoThumbnails.h"
#include "render/ImageCache.h"
#include "render/ScaledImage.h"

#include <QThreadPool>
#include <QtConcurrent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace brivon::testing {
namespace {

class NotAFileTest : public ProjectFixture {
protected:
    // Without the guard a reader would wait in a FIFO's open for ever: the FIFOs are then opened
    // for writing until the work ends, so that a failing run ends too.
    void TearDown() override {
        QDeadlineTimer deadline(hangBound);
        while (!deadline.hasExpired()) {
            releaseWaitingReaders();
            if (QThreadPool::globalInstance()->waitForDone(50) && readers_.waitForDone(50)) break;
        }
    }

    QString fifo(const QString& relative) {
        const QString path = media.path(relative);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0) << relative.toStdString();
        fifos_.append(path);
        return path;
    }

    QString deviceLink(const QString& relative) {
        const QString path = media.path(relative);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)) << relative.toStdString();
        return path;
    }

    // Both kinds of entry under `name`'s folder, the FIFO first.
    QStringList bothKinds(const QString& folder, const QString& name) {
        return {fifo(folder + QStringLiteral("/fifo/") + name), deviceLink(folder + QStringLiteral("/device/") + name)};
    }

    static bool stillThere(const QString& path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
    }

    // Runs a reading call on a thread of its own, so that one that waits fails the test instead of
    // the whole run.
    template <class Work>
    auto offThread(Work work) {
        return await(QtConcurrent::run(&readers_, std::move(work)));
    }

private:
    void releaseWaitingReaders() const {
        for (const QString& path : fifos_) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    }

    QStringList fifos_;
    QThreadPool readers_;
};

TEST_F(NotAFileTest, TheListingCountsDocumentsThatAreNoFilesAndKeepsThem) {
    const ProjectPtr good = created("Good");
    const QString fifoDocument = fifo(documentOf("lx-aaaaaa"));
    const QString deviceDocument = deviceLink(documentOf("ly-bbbbbb"));
    // A FIFO named as the leftover of a cut write.
    const QString leftover = fifo(QStringLiteral("projects/%1/.project.json.0123abcd.tmp").arg(good->id));

    const ProjectListing listing = await(store.listing());
    ASSERT_EQ(listing.projects.size(), 1u);
    EXPECT_EQ(listing.projects[0]->id, good->id);
    EXPECT_EQ(listing.unreadable, 2);
    for (const QString& path : {fifoDocument, deviceDocument, leftover}) EXPECT_TRUE(stillThere(path)) << path.toStdString();

    // Clean unused stops at documents it cannot read.
    const ScenesInUse inUse = await(store.scenesInUse());
    EXPECT_EQ(inUse.scenes.size(), 1u);
    EXPECT_FALSE(inUse.complete);
}

TEST_F(NotAFileTest, ImportsRefuseSourcesThatAreNoFiles) {
    for (const QString& source : bothKinds(QStringLiteral("../outside"), QStringLiteral("clip.mp4"))) {
        try {
            await(library->import(source));
            ADD_FAILURE() << "imported " << source.toStdString();
        } catch (const FileError& error) {
            EXPECT_EQ(error.kind(), FailureKind::FileUnreadable) << source.toStdString();
        }
        EXPECT_TRUE(stillThere(source)) << source.toStdString();
    }
    EXPECT_TRUE(library->items().empty());

    for (const QString& archive : bothKinds(QStringLiteral("../outside"), QStringLiteral("show.brvn"))) {
        try {
            await(store.importFromFile(archive));
            ADD_FAILURE() << "imported " << archive.toStdString();
        } catch (const FileError& error) {
            EXPECT_EQ(error.kind(), FailureKind::FileUnreadable) << archive.toStdString();
        }
        EXPECT_TRUE(stillThere(archive)) << archive.toStdString();
    }
    EXPECT_TRUE(await(store.list()).empty());
}

TEST_F(NotAFileTest, PicturesAndSidecarsThatAreNoFilesReadAsNone) {
    const QStringList pictures = bothKinds(QStringLiteral("projects/lx-aaaaaa/media"), QStringLiteral("photo.png"));
    const std::vector<std::pair<const char*, std::function<bool(const QString&)>>> pictureReaders{
        {"a layer's image", [](const QString& file) { return ImageCache::load(file).isNull(); }},
        {"a reference photo", [](const QString& file) { return UiImageLoader::readImage(file).isNull(); }},
        {"a poster", [](const QString& file) { return ScaledImage::fromFile(file, 64).isNull(); }},
        {"a read of the file ops", [](const QString& file) {
             try {
                 fileops::readFile(file, 1 << 20);
                 return false;
             } catch (const FileError& error) {
                 return error.kind() == FailureKind::FileUnreadable;
             }
         }},
    };
    for (const auto& [what, readsNone] : pictureReaders)
        for (const QString& file : pictures)
            EXPECT_TRUE(offThread([&] { return readsNone(file); })) << what << ": " << file.toStdString();

    // A layer's video whose thumbnail sidecar is no file: no picture, and the sidecar stays.
    VideoThumbnails thumbnails({.messenger = {}, .mediaStore = [this] { return media.store(); }});
    for (const QString& folder : {QStringLiteral("fifo"), QStringLiteral("device")}) {
        const QString video = QStringLiteral("projects/lx-aaaaaa/media/%1/clip.mp4").arg(folder);
        media.write(video, "not a real video");
        const QString sidecar = media.path(video) + QStringLiteral(".thumb.jpg");
        if (folder == u"fifo")
            fifo(video + QStringLiteral(".thumb.jpg"));
        else
            deviceLink(video + QStringLiteral(".thumb.jpg"));
        EXPECT_TRUE(offThread([&] { return await(thumbnails.of(video)).isEmpty(); })) << video.toStdString();
        EXPECT_TRUE(stillThere(sidecar));
    }

    // An audio file's track signals, read by the engine while it renders.
    for (const QString& signalsFile : bothKinds(QStringLiteral("projects/lx-aaaaaa/media"), QStringLiteral("song.mp3.signals")))
        EXPECT_EQ(offThread([&] { return brv_signals_load(QFile::encodeName(signalsFile).constData()); }), nullptr)
            << signalsFile.toStdString();
}

}  // namespace
}  // namespace brivon::testing
