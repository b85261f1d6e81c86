#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace brivon::testing {

// A folder whose disk a test can fill. Where the test runs in a private mount namespace (the
// "mounts" part of tests/env/with-testenv.sh) the folder is a small tmpfs of its own and fill()
// takes every free byte; elsewhere a file-size limit on the process stands in for the full disk.
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder, qint64 bytes = 1 << 20) : folder_(folder) {
        QDir().mkpath(folder);
        if (qEnvironmentVariableIsSet("TESTENV_PRIVATE_MOUNTS")) {
            const QByteArray options = "size=" + QByteArray::number(bytes);
            mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
        }
    }
    ~SmallDisk() {
        empty();
        if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isTmpfs() const { return mounted_; }

    // From now on nothing more fits: a write fails with ENOSPC (tmpfs) or EFBIG (the limit).
    void fill() {
        if (mounted_) {
            const int fd = ::open(QFile::encodeName(filler()).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const QByteArray block(4096, 'x');
            while (fd >= 0 && ::write(fd, block.constData(), static_cast<size_t>(block.size())) > 0) {
            }
            if (fd >= 0) ::close(fd);
            return;
        }
        if (limited_) return;
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        limited_ = true;
    }

    // Frees what fill() took.
    void empty() {
        if (mounted_) QFile::remove(filler());
        if (!limited_) return;
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
        limited_ = false;
    }

private:
    QString filler() const { return folder_ + QStringLiteral("/.filler"); }

    QString folder_;
    bool mounted_ = false;
    bool limited_ = false;
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

}  // namespace brivon::testing
