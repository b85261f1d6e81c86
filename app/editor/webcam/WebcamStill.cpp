/*
 * Makes the private temporary folder for webcam stills and writes a picture into it as a JPEG
 * named by the current time, encoding in memory first so that a failed encoding leaves no file.
 */
#include "WebcamStill.h"

#include "media/FileOps.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImageWriter>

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
    // A null picture and a failed encoding both arrive here with empty bytes, before the folder is
    // touched.
    if (bytes.isEmpty()) throw std::logic_error("[webcam] sem imagem");
    const QString path = folder.filePath(QStringLiteral("webcam-%1.jpg").arg(QDateTime::currentMSecsSinceEpoch()));
    fileops::writeAtomically(path, bytes);
    return path;
}

}  // namespace brivon
