#include "WebcamStill.h"

#include "media/FileOps.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImageWriter>
#include <QSaveFile>

#include <stdexcept>

namespace brivon {

namespace {
constexpr int stillQuality = 92;
}

std::shared_ptr<const QTemporaryDir> WebcamStill::makeFolder() {
    auto folder = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/brivon-webcam-XXXXXX"));
    if (!folder->isValid()) return nullptr;
    return folder;
}

QString WebcamStill::write(const QImage& picture, const QTemporaryDir& folder) {
    QByteArray bytes;
    if (!picture.isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(stillQuality);
        if (!writer.write(picture)) bytes.clear();
    }
    if (bytes.isEmpty()) throw std::logic_error("[webcam] sem imagem");
    const QString path = folder.filePath(QStringLiteral("webcam-%1.jpg").arg(QDateTime::currentMSecsSinceEpoch()));
    QSaveFile file(path);
    // Committing flushes the bytes to the disk before the file takes its name.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(QStringLiteral("[webcam] não foi possível gravar %1: %2").arg(path, file.errorString()));
    return path;
}

}  // namespace brivon
