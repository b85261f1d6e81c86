#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QObject>
#include <QString>

#include <optional>

namespace brivon {

// Writes a download's bytes into its ".part" file, and hashes them when asked, on the thread it
// is moved to, so that neither holds the thread that receives them. Chunks are written in the
// order given; after the first failure nothing more is written. The file is neither renamed nor
// removed here.
class PartFileWriter : public QObject {
    Q_OBJECT

public:
    // Opens (and empties) the file; FileError when it cannot.
    PartFileWriter(const QString& file, bool hashing);

    void write(const QByteArray& chunk);
    // Flushes and closes the file, then gives the SHA-256 (empty without hashing).
    void finish();

signals:
    // Each chunk, once it is on its way to the file.
    void written(qint64 bytes);
    void failed(const QString& error);
    void finished(const QByteArray& sha256Hex);

private:
    QFile file_;
    std::optional<QCryptographicHash> digest_;
    bool failed_ = false;
};

}  // namespace brivon
