#pragma once

#include "media/MediaItem.h"

#include <QFuture>
#include <QString>

#include <optional>
#include <stdexcept>

namespace brivon {

class MediaLibrary;

// A chosen path that is no regular file (a folder, a device, a pipe): nothing is read from it.
class NotARegularFile : public std::runtime_error {
public:
    explicit NotARegularFile(const QString& path)
        : std::runtime_error(("[media] não é um arquivo comum: " + path).toStdString()) {}
};

// Brings a file the user chose in a dialog into the media library, named `name` (else the
// library's cleaned name); fails with NotARegularFile for anything but a regular file, and as the
// import fails otherwise.
QFuture<MediaItem> importChosenFile(MediaLibrary& library, const QString& path,
                                    std::optional<QString> name = std::nullopt);

}  // namespace brivon
