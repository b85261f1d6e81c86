/*
 * Takes the first title that exists: a remote session's hides the project's name, and an empty
 * name still counts.
 */
#include "EditorTitle.h"

#include "l10n/FixedTexts.h"

namespace brivon {

QString editorTitle(const std::optional<RemoteSession>& remote, const QString* projectName) {
    if (const std::optional<QString> title = remoteSessionTitle(remote)) return *title;
    if (projectName) return *projectName;
    return fixedTexts::productName;
}

}  // namespace brivon
