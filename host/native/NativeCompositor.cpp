/*
 * Makes the pictures of text layers, cached by a string describing their recipe, colour and
 * effects, and offers helpers for fonts, colours, blur and scaling. textImage finds the paint that
 * a key refers to, and it and the shorter textPicture both end in the longer textPicture, which
 * looks in the cache before rendering. Constructing a compositor registers the fonts first, once
 * per process.
 */
#include "NativeCompositor.h"

#include "NativeLayerDrawing.h"
#include "NativeLayerMemo.h"
#include "NativePixels.h"
#include "NativeRecipeString.h"
#include "NativeTextKey.h"
#include "NativeTextRenderer.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <mutex>

namespace brivon {

// A null scene becomes an empty one of srcSize, so scene_ is not null after construction. store_
// reads root_, not the moved-from parameter, so root_ must be declared before it.
NativeCompositor::NativeCompositor(std::shared_ptr<const NativeScene> scene, QString mediaRoot, qint64 textBudgetBytes,
                                   qint64 stillBudgetBytes)
    : scene_(scene ? std::move(scene)
                   : std::make_shared<const NativeScene>(Json::object(), srcSize.width(), srcSize.height())),
      root_(std::move(mediaRoot)),
      store_(root_, MediaStore::findAssetFolder()),
      texts_(textBudgetBytes),
      stillBudget_(stillBudgetBytes) {
    registerFonts();
}

NativeCompositor::~NativeCompositor() = default;

// No answer at all means a bad key, an unknown layer or a paint without text. An answer without an
// image means the caller's recipe is still current, or that rendering gave nothing.
std::optional<NativeCompositor::TextAnswer> NativeCompositor::textImage(const QString& key, const NativeScene& scene,
                                                                        const std::optional<QString>& knownRecipe) {
    const std::optional<NativeTextKey> parsed = NativeTextKey::parse(key);
    if (!parsed) return std::nullopt;
    const NativeLayer* layer = scene.layer(parsed->layerId);
    if (!layer) return std::nullopt;
    const NativePaint* paint = &layer->paint;
    // A clip named by the key replaces the layer's own paint, but the effects still come from the
    // layer.
    if (const std::optional<std::size_t> clip = parsed->clipIndex(layer->clips.size())) paint = &layer->clips[*clip].paint;
    if (!paint->text) return std::nullopt;
    TextAnswer answer{.recipe = NativeRecipeString::of(*paint->text, paint->argb, layer->effects)};
    if (knownRecipe && *knownRecipe == answer.recipe) return answer;
    answer.image = textPicture(answer.recipe, *paint->text, paint->argb, layer->effects);
    return answer;
}

std::optional<QImage> NativeCompositor::textPicture(const NativeTextRecipe& recipe, quint32 argb,
                                                    const NativeEffects& effects) {
    return textPicture(NativeRecipeString::of(recipe, argb, effects), recipe, argb, effects);
}

// The key must be the recipe string of these same arguments: a cached picture is returned without
// comparing them.
std::optional<QImage> NativeCompositor::textPicture(const QString& key, const NativeTextRecipe& recipe, quint32 argb,
                                                    const NativeEffects& effects) {
    if (std::optional<QImage> known = texts_.find(key)) return known;
    std::optional<QImage> picture = NativeTextRenderer::render(recipe, argb, effects);
    // A failed render is not stored, so the next request tries again.
    if (picture) texts_.insert(key, *picture);
    return picture;
}

void NativeCompositor::registerFonts() {
    // Application fonts belong to the whole process, so further compositors must not add them
    // again. A missing asset folder also uses up the one call.
    static std::once_flag once;
    std::call_once(once, [] {
        const QString assets = MediaStore::findAssetFolder();
        if (!assets.isEmpty()) registerFontFolder(QDir(assets).filePath(QStringLiteral("fonts")));
    });
}

QList<int> NativeCompositor::registerFontFolder(const QString& folder) {
    QList<int> ids;
    // Sorted by name, so the fonts are added in the same order whatever order the file system
    // lists them in; subfolders are not searched.
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        if (entry.suffix().toLower() != u"ttf") continue;
        const int id = QFontDatabase::addApplicationFont(entry.filePath());
        if (id >= 0) ids.push_back(id);
    }
    return ids;
}

QColor NativeCompositor::color(quint32 argb) {
    // fromRgba keeps the alpha that QColor's plain QRgb constructor ignores: 0x80FF0000 gives red
    // 255 with alpha 128.
    return QColor::fromRgba(argb);
}

QImage NativeCompositor::blur(const QImage& picture, double radius) {
    // Written as a negation so that a NaN radius also returns the picture unchanged.
    if (!(radius > 0) || picture.isNull()) return picture;
    const bool kept = picture.format() == QImage::Format_RGBA8888_Premultiplied ||
                      picture.format() == QImage::Format_ARGB32_Premultiplied ||
                      picture.format() == QImage::Format_Grayscale8;
    // The blur works in place, hence the copy. Formats other than these three come back as
    // premultiplied ARGB32.
    QImage blurred = kept ? picture.copy() : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    nativePixels::gaussian(blurred, std::min(radius, NativeTextRenderer::largestBlur));
    return blurred;
}

NativeRaster NativeCompositor::blur(const NativeRaster& picture, double radius) {
    return {blur(picture.image, radius), picture.at};
}

QImage NativeCompositor::cover(const QImage& picture) {
    if (picture.width() <= 0 || picture.height() <= 0) return picture;
    const double w = picture.width();
    const double h = picture.height();
    // The larger ratio fills the canvas and the overflow is cut evenly. A 100x100 picture on a
    // 100x200 canvas gets s = max(1, 2) = 2 and is drawn 200 wide from x = -50.
    const double s = std::max(srcSize.width() / w, srcSize.height() / h);
    QImage canvas(srcSize, NativeTextRenderer::format);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF((srcSize.width() - w * s) / 2, (srcSize.height() - h * s) / 2, w * s, h * s), picture);
    return canvas;
}

}  // namespace brivon
