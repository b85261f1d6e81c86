#pragma once

#include "state/Provider.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QString>

#include <memory>

namespace brivon {

// The one loader of photo files into decoded pictures of one UI engine. Each absolute path is
// read and decoded once per run, off the UI thread, at its natural size; callers asking at the
// same time share that load. A failed load (a null picture) stays failed for the run, even if
// the file appears later. Used on the engine's thread.
class UiImageLoader {
public:
    QFuture<QImage> load(const QString& absolutePath);

    // Reads and decodes a file by its content; a null picture when it cannot.
    static QImage readImage(const QString& absolutePath);

private:
    QHash<QString, QFuture<QImage>> images_;
};

extern const state::Provider<std::shared_ptr<UiImageLoader>> uiImageLoaderProvider;

}  // namespace brivon
