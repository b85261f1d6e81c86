#pragma once

#include "MediaDownload.h"
#include "model/Scene.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace brivon {

class MediaStore;

// Fetches the media files a received scene names and this device lacks, from the "/asset"
// endpoint of the device that sent it: one download per path at a time, a few per source at
// once. Paths found or fetched are not checked on disk again.
class MediaSync : public QObject {
    Q_OBJECT

public:
    struct Limits {
        int downloadsAtOnce = 4;
        // A peer that sends nothing, or under about 1 KB, for 30 s is given up on and its slot
        // freed; a slow but steady one never is, whatever the file's size.
        MediaDownload::Limits perFile{.idle = std::chrono::seconds(30), .leastPerIdle = 1024};
    };

    // `base` is "http://" host ":" port, without a trailing "/".
    MediaSync(QString base, std::shared_ptr<const MediaStore> store, Limits limits, QObject* parent = nullptr);
    MediaSync(QString base, std::shared_ptr<const MediaStore> store)
        : MediaSync(std::move(base), std::move(store), Limits{}) {}
    ~MediaSync() override;

    // True when every media path of the scene already exists here; starts fetching the missing
    // ones without waiting. Paths that leave the media root are skipped. `onFileReady` runs after
    // each file that arrives.
    bool ensure(const Scene& scene, std::function<void()> onFileReady = {});

    const QString& base() const { return base_; }
    bool isPresent(const QString& path) const { return present_.contains(path); }
    bool isInFlight(const QString& path) const { return inFlight_.contains(path); }

private:
    struct Job {
        QString path;
        QString file;
        std::function<void()> onFileReady;
    };

    void startNext();
    void finished(const Job& job, const MediaDownload::Outcome& outcome);

    QString base_;
    std::shared_ptr<const MediaStore> store_;
    Limits limits_;
    QSet<QString> present_;
    QSet<QString> inFlight_;
    std::deque<Job> waiting_;
    int running_ = 0;
};

}  // namespace brivon
