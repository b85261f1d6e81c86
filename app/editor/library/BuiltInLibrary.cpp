/*
 * Loads the catalogue of built-in effects. The provider resolves the asset to a file path and
 * leaves reading and parsing to a background task. Failures in the reader surface as one kind of
 * UserError, with the original text as detail.
 */
#include "BuiltInLibrary.h"

#include "media/BackgroundTask.h"
#include "media/MediaStoreNotifier.h"
#include "state/UserError.h"

#include <QFile>

#include <stdexcept>

namespace brivon {

LibraryEffects readBuiltInLibrary(const QString& file) try {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("[library] catálogo de efeitos ilegível: " + file.toStdString());
    const Json document = decodeJson(in.readAll());
    // Tested left to right: only an object is asked for the key, and only a key that exists is
    // indexed.
    if (!document.is_object() || !document.contains("effects") || !document["effects"].is_array())
        throw JsonTypeError("[library] catálogo de efeitos sem a lista \"effects\"");
    LibraryEffects effects;
    // One bad entry fails the whole catalogue; no partial list is returned.
    for (const Json& entry : document["effects"])
        effects.push_back(std::make_shared<const LibraryEffect>(LibraryEffect::fromJson(entry)));
    return effects;
} catch (const std::exception& error) {
    // The catalogue comes with the program: whatever is wrong with it, the installation is.
    throw UserError(FailureKind::EffectsCatalogUnreadable, QString::fromUtf8(error.what()));
}

const state::FutureProvider<LibraryEffects> libraryProvider{
    "library", [](state::Ref& ref) -> QFuture<LibraryEffects> {
        const std::optional<QString> file = requireMediaStore(ref.watch(mediaStoreProvider))->resolve(builtInLibraryAsset);
        // Thrown here as a UserError directly, since the reader's catch does not cover this
        // function.
        if (!file) throw UserError(FailureKind::EffectsCatalogUnreadable, QStringLiteral("[library] pasta de recursos não encontrada"));
        // The path is copied into the task, which can outlive this call.
        return runInBackground([file = *file] { return readBuiltInLibrary(file); });
    }};

}  // namespace brivon
