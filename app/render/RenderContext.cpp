/*
 * Builds the context that scene drawings share and fills it with working defaults: a font family,
 * a steady clock and a link that turns a finished image load into contentChanged. Paths go through
 * the resolver given at construction, both when a drawing asks and when loadAhead warms the image
 * cache. The provider ties these to one engine.
 */
#include "RenderContext.h"

#include "OpenGlProbe.h"
#include "media/MediaStoreNotifier.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

#include <chrono>

namespace brivon {

namespace {

// The face the application carries for texts without a font of their own.
constexpr auto carriedFamily = "DejaVu Sans";

}  // namespace

RenderContext::RenderContext(MediaResolver resolve, QObject* parent)
    : QObject(parent), resolve_(std::move(resolve)), images_(512LL * 1024 * 1024) {
    // Depends on the fonts registered so far: without the carried family, the application's own
    // font stands in for the life of the context.
    fontFamily_ = QFontDatabase::hasFamily(QString::fromLatin1(carriedFamily)) ? QString::fromLatin1(carriedFamily)
                                                                               : QGuiApplication::font().family();
    clock_ = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    connect(&images_, &ImageCache::loaded, this, &RenderContext::contentChanged);
}

void RenderContext::loadAhead(const QStringList& mediaPaths) {
    for (const QString& path : mediaPaths) {
        try {
            if (const std::optional<QString> file = resolve(path)) images_.get(*file);
        } catch (const MediaStoreNotReady&) {
            // A store that is not ready would refuse the remaining paths too, so the loop ends;
            // other exceptions reach the caller.
            return;
        }
    }
}

bool RenderContext::hardwareOpenGl() {
    if (!hardwareOpenGl_) hardwareOpenGl_ = hasHardwareOpenGl();
    return *hardwareOpenGl_;
}

QStringList RenderContext::registerAssetFonts(const QString& assetFolder) {
    QStringList families;
    if (assetFolder.isEmpty()) return families;
    const QDir fonts(QDir(assetFolder).filePath(QStringLiteral("fonts")));
    for (const QString& name :
         fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(fonts.filePath(name));
        if (id >= 0) families << QFontDatabase::applicationFontFamilies(id);
    }
    // Several files of one family, such as regular and bold, each report the same name.
    families.removeDuplicates();
    return families;
}

MediaResolver engineMediaResolver(state::Container& container) {
    // The container is held by reference and must outlive the resolver.
    return [&container](const QString& mediaPath) {
        return requireMediaStore(container.read(mediaStoreProvider))->resolve(mediaPath);
    };
}

const state::Provider<std::shared_ptr<RenderContext>> renderContextProvider{
    "renderContext", [](state::Ref& ref) {
        // Must come first, because the constructor looks up its default family in the font
        // database.
        RenderContext::registerAssetFonts(ref.read(assetFolderProvider));
        return std::make_shared<RenderContext>(engineMediaResolver(ref.container()));
    }};

}  // namespace brivon
