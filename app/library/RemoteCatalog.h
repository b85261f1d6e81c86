#pragma once

#include "LibraryCatalog.h"
#include "state/Provider.h"

#include <QUrl>

namespace brivon {

// The remote content catalogue as far as it is known (RemoteCatalogNotifier's); an empty
// catalogue while none is.
extern const state::Provider<LibraryCatalogPtr> remoteCatalogProvider;

// The content-download base address under which "/library/<path>" names the catalogue's files
// (the service addresses'); empty while none is configured.
extern const state::Provider<QUrl> contentDownloadBaseProvider;

// The address of a catalogue file: base + "/library/" + path, without the base's query or fragment.
QUrl libraryFileUrl(const QUrl& base, const QString& path);

// The address of a poster of the remote catalogue: base + "/library/" + path, only over https and
// only when the path stays below that folder; none otherwise.
std::optional<QUrl> remotePosterUrl(const QUrl& base, const QString& posterPath);

}  // namespace brivon
