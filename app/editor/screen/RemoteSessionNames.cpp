/*
 * Chooses the page title by precedence: a remote session comes before the open project, and a null
 * projectName means that none is open.
 */
#include "RemoteSessionNames.h"

#include "l10n/FixedTexts.h"

namespace brivon {

const state::StateProvider<std::optional<RemoteSessionNames>> remoteSessionProvider{"remoteSession", std::nullopt};

QString editorTitle(const std::optional<RemoteSessionNames>& remote, const QString* projectName) {
    if (remote) return remote->station + QStringLiteral(" · ") + remote->project;
    if (projectName) return *projectName;
    return fixedTexts::productName;
}

}  // namespace brivon
