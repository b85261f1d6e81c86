#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <list>

class QThreadPool;

namespace brivon {

// Decoded image files by absolute path, loaded on worker threads and kept within a memory
// budget, least recently used first out. One per UI engine, used on its thread.
class ImageCache : public QObject {
    Q_OBJECT

public:
    enum class Status { loading, ready, failed };
    struct Entry {
        Status status = Status::loading;
        QImage image;
        // When a failed load may be tried again (a file can arrive later, as synced media does).
        qint64 retryAtMs = 0;
    };

    static constexpr qint64 retryAfterMs = 2000;

    // Pictures larger than this on their longer side are scaled down as they load.
    static constexpr int largestSide = 4096;

    explicit ImageCache(qint64 budgetBytes = 512LL * 1024 * 1024, QObject* parent = nullptr);

    // The entry of a file; starts loading one that is not known yet.
    Entry get(const QString& path);

    // Starts loading the files not known yet; finishes once each file that was loading has
    // loaded or failed, whatever becomes of it later (the budget may let it go again).
    QFuture<void> whenLoaded(const QStringList& paths);

    // Whether some file is loading.
    bool isLoading() const;

    // Loads on the calling thread instead (tests and frame-exact export).
    void setSynchronous(bool synchronous) { synchronous_ = synchronous; }
    // The threads files load on: the global pool unless given (tests hold loads back with their
    // own). The pool outlives the cache.
    void setLoadPool(QThreadPool* pool) { pool_ = pool; }

    // Reads and decodes a file; a null image when it cannot.
    static QImage load(const QString& path);

signals:
    void loaded(const QString& path);

private:
    void store(const QString& path, const QImage& image);
    void trim();

    qint64 budget_;
    qint64 used_ = 0;
    bool synchronous_ = false;
    QThreadPool* pool_ = nullptr;
    QHash<QString, Entry> entries_;
    std::list<QString> recency_;
};

}  // namespace brivon
