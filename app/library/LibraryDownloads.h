#pragma once

#include "LibraryItem.h"
#include "state/Notifier.h"

#include <QFuture>
#include <QMap>
#include <QString>

namespace brivon {

// Item id → progress (0..1) of the downloads running now.
using DownloadMap = QMap<QString, double>;

// The one writer of the running downloads: an entry lives while its item downloads.
class LibraryDownloads : public state::Notifier<DownloadMap> {
public:
    // Downloads the item unless it is there already: its entry starts at 0, moves in steps of at
    // least 0.02 (or to 1) and is removed when the download ends; the future fails as it failed.
    QFuture<void> download(const LibraryItemPtr& item);

protected:
    DownloadMap build(state::Ref&) override { return {}; }

private:
    void setProgress(const QString& id, std::optional<double> progress);
};

extern const state::NotifierProvider<LibraryDownloads> libraryDownloadsProvider;

}  // namespace brivon
