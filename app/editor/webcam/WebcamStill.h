#pragma once

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace brivon {

// A still the webcam wrote into a private temporary folder. The folder, with the still in it, is
// deleted when the last holder of it lets go.
struct WebcamStill {
    std::shared_ptr<const QTemporaryDir> folder;
    // Absolute, inside the folder.
    QString path;

    // A new private folder for stills; null when the system gives none.
    static std::shared_ptr<const QTemporaryDir> makeFolder();
    // Encodes the picture as JPEG into "webcam-<milliseconds>.jpg" in the folder and flushes it to
    // the disk; the file's path. Fails with "sem imagem" for a picture that gives no bytes, and
    // with FileError when the file cannot be written.
    static QString write(const QImage& picture, const QTemporaryDir& folder);
};

}  // namespace brivon
