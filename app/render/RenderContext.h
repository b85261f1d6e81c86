#pragma once

#include "ImageCache.h"
#include "MaskImages.h"
#include "state/Provider.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace brivon {

// A media path (relative to the media root, or "assets/…") to the absolute file it names; none
// when the path names no allowed file. May raise, for instance before the media store is ready.
using MediaResolver = std::function<std::optional<QString>(const QString& mediaPath)>;

// What every scene drawing of one UI engine shares: where media files are, the decoded images,
// the feathered-mask images, the default font and the clock of the fades.
class RenderContext : public QObject {
    Q_OBJECT

public:
    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;

    explicit RenderContext(MediaResolver resolve, QObject* parent = nullptr);

    std::optional<QString> resolve(const QString& mediaPath) const { return resolve_(mediaPath); }
    MaskImages& masks() { return masks_; }
    ImageCache& images() { return images_; }

    // The family that texts without their own, and labels, are drawn in.
    const QString& defaultFontFamily() const { return fontFamily_; }

    qint64 now() const { return clock_(); }

    // Starts loading the pictures of these media paths before a drawing needs them; a path that
    // names no file, or that cannot be resolved yet, is left to the drawing that meets it.
    void loadAhead(const QStringList& mediaPaths);

    // Whether views draw OpenGL on a graphics card here; asked of the display once.
    bool hardwareOpenGl();
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // Makes the fonts of `<asset folder>/fonts` available; answers the families found.
    static QStringList registerAssetFonts(const QString& assetFolder);

signals:
    // Something a view shows has arrived (an image finished loading).
    void contentChanged();

private:
    MediaResolver resolve_;
    MaskImages masks_;
    ImageCache images_;
    QString fontFamily_;
    Clock clock_;
    std::optional<bool> hardwareOpenGl_;
};

// Media paths resolved by the engine's media store at the moment of use: MediaStoreNotReady
// before the store is initialised.
MediaResolver engineMediaResolver(state::Container& container);

// The engine's one render context, its media resolved by the engine's media store and the
// asset folder's fonts registered.
extern const state::Provider<std::shared_ptr<RenderContext>> renderContextProvider;

}  // namespace brivon
