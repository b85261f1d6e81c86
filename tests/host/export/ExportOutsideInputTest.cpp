/*
 * Checks how an export answers to limits set outside it: the process's umask, the mode of a file
 * already at the target, sizes a codec refuses and memory that runs out. The two guards change
 * settings of the whole process and restore them on leaving scope, so that later cases start from
 * the old values. The memory test first asks VideoWriter for failure kinds directly, then sends a
 * real start through ExportChannel and expects its error code to name the same kind.
 */
#include "ExportTestSupport.h"

#include "export/ExportFile.h"
#include "export/ExportFailure.h"
#include "export/VideoWriter.h"
#include "l10n/AppLocalizations.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace brivon;
using namespace brivon::testing;
using brivon::host::ExportFile;
using brivon::host::VideoWriter;
using Map = ui::ChannelValue::Map;

namespace {

mode_t modeOf(const QString& file) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    return info.st_mode & 07777;
}

// While it lives, the process has this umask.
class Umask {
public:
    // umask() can only be read by setting it: the one call installs the new mask and returns the
    // old.
    explicit Umask(mode_t mask) : before_(::umask(mask)) {}
    ~Umask() { ::umask(before_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t before_;
};

// While it lives, the process may map only `more` bytes beyond what it maps now.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t more) {
        getrlimit(RLIMIT_AS, &before_);
        rlimit limited = before_;
        // The limit counts all address space already mapped, so it is set relative to that. Only
        // the soft limit moves; with the hard one untouched, the destructor may raise it again
        // without privileges.
        limited.rlim_cur = mappedNow() + more;
        EXPECT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &before_); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    static rlim_t mappedNow() {
        QFile status("/proc/self/status");
        EXPECT_TRUE(status.open(QIODevice::ReadOnly));
        // The kernel gives this figure in kB: "VmSize: 204800 kB" becomes 204800 × 1024 =
        // 209715200 bytes.
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:")) return line.mid(7).trimmed().split(' ').front().toULongLong() * 1024;
        return 0;
    }
    rlimit before_{};
};

}  // namespace

TEST(ExportOutsideInput, ANewFileFollowsTheUmaskAndAReplacedOneKeepsItsMode) {
    QTemporaryDir folder;
    struct Case {
        mode_t umask;
        std::optional<mode_t> before;
        mode_t after;
    };
    // A new file gets 0666 less the umask: 077 leaves 0600, 022 leaves 0644. The replaced ones
    // have modes that their umask would not have produced.
    for (const Case c : {Case{077, std::nullopt, 0600}, Case{022, std::nullopt, 0644}, Case{077, 0644, 0644},
                         Case{022, 0600, 0600}}) {
        SCOPED_TRACE(::testing::Message() << std::oct << "umask " << c.umask << ", before " << c.before.value_or(0));
        const QString target = folder.filePath("export.mp4");
        QFile::remove(target);
        if (c.before) {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), *c.before), 0);
        }
        // Declared before the ExportFile, so the mask holds from its construction through keep().
        const Umask mask(c.umask);
        ExportFile file(target);
        QString error;
        ASSERT_TRUE(file.keep(&error)) << error.toStdString();
        EXPECT_EQ(modeOf(target), c.after);
    }
}

TEST(ExportOutsideInput, AnEncoderThatDoesNotOpenAtASizeItsCodecTakesIsShortOfMemory) {
    struct Case {
        int width, height;
        const char* codec;
        FailureKind kind;
    };
    // 16384 is a width h264 still takes, so a failed open is put down to memory; 16386 is already
    // the codec's refusal.
    for (const Case c : {Case{16384, 16384, "h264", FailureKind::SizeMemory}, Case{1920, 1080, "hevc", FailureKind::SizeMemory},
                         Case{16386, 1080, "h264", FailureKind::CodecSize}, Case{1920, 20000, "prores", FailureKind::CodecSize}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "×" << c.height << " " << c.codec);
        EXPECT_EQ(VideoWriter::openFailureKind(c.width, c.height, c.codec), c.kind);
    }
    const std::shared_ptr<const AppLocalizations> en = lookupAppLocalizations("en");
    EXPECT_EQ(en->failure(FailureKind::SizeMemory), "There may not be enough memory to export at this size.");
    EXPECT_EQ(en->failure(FailureKind::CodecSize), "This codec cannot encode this size.");

    // libx264 at 8192 × 8192 with little memory left: its frames cannot be allocated.
    QTemporaryDir out;
    ExportChannel channel;
    std::optional<ui::MethodReply> reply;
    {
        // 256 MiB: at 1.5 bytes a pixel one such frame takes 96 MiB, so not even three fit.
        const AddressSpaceLimit limit(rlim_t(256) << 20);
        channel.send("start",
                     Map{{"path", out.filePath("large.mp4")}, {"width", 8192}, {"height", 8192}, {"fps", 30}, {"codec", "h264"}},
                     reply);
        // Waits inside the block, since send() does not wait for the reply and the limit must last
        // until it comes.
        ASSERT_TRUE(runUntil([&] { return reply.has_value(); }));
    }
    ASSERT_TRUE(reply->isError());
    EXPECT_EQ(reply->error().code, "sizeMemory") << reply->error().message.toStdString();
    EXPECT_EQ(exportFailureKind(reply->error().code), FailureKind::SizeMemory);
}
