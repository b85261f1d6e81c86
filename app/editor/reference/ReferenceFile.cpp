/*
 * Resolves a media path through the media store; with no store the result is none without a log
 * line, while an exception is logged first.
 */
#include "ReferenceFile.h"

#include "media/MediaStoreNotifier.h"
#include "state/Container.h"

#include <QDebug>

namespace brivon {

std::optional<QString> referenceFile(state::Container& container, const QString& mediaPath) {
    try {
        if (const auto store = container.read(mediaStoreProvider)) return store->resolve(mediaPath);
    } catch (const std::exception& error) {
        qWarning().noquote() << "[editor] foto de referência sem caminho:" << error.what();
    }
    return std::nullopt;
}

}  // namespace brivon
