#pragma once

#include "LibraryEffect.h"
#include "PosterPane.h"

#include <QUrl>

#include <optional>


namespace brivon {

class MediaStore;

// The picture area of a downloadable item: its local poster, else its poster fetched from the
// content-download address, else a film or image placeholder; a downloaded image item shows the
// image itself. Marks its download progress, a cloud badge while neither downloading nor
// downloaded, and image items.
class RemoteCard : public PosterPane {
    Q_OBJECT

public:
    static constexpr int posterWidth = 440;

    RemoteCard(const LibraryEffect& effect, const MediaStore& store, bool downloaded, const QUrl& downloadBase,
               QWidget* parent = nullptr);

    // The download's progress, none when none runs.
    void setDownload(std::optional<double> progress, bool downloaded);

private:
    void fetch(const QUrl& url);
};

}  // namespace brivon
