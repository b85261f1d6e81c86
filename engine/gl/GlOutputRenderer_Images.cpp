// The GPU output renderer's images: small ones read in the frame that first shows them, large
// ones and those that clips bring within a second decoded on the global pool and uploaded in
// horizontal strips, each a texture of its own, one a frame. Making one large texture
// can hold a frame up longer than its rows take to copy (a 4000 × 3000 one, 0.14 s on Mesa's
// llvmpipe in a virtual machine whose pages are slow to map), and a texture made by a context on
// another thread holds up the draws of every context that shares it (Mesa locks the textures of
// the share group meanwhile), so the frames themselves make the strips, after their draws.
#include "GlOutputRenderer.h"

#include "GlMediaFiles.h"

#include "brivon_engine.h"
#include "media/RegularFile.h"

#include <QImageReader>
#include <QOpenGLFunctions_3_3_Core>
#include <QtConcurrent>

#include <algorithm>

namespace brivon {

namespace {

// Pictures larger than this on their longer side are read scaled down, as the editor reads them,
// unless the output is larger.
constexpr int editorImageSide = 4096;
// Pictures up to this many pixels are decoded in the frame that first shows them; larger ones off
// the thread that draws.
constexpr std::int64_t smallImagePixels = 1 << 20;
// A large picture's strips hold about this many bytes each, up to GlPrograms::largestStrips of
// them; a frame uploads one.
constexpr std::int64_t stripBytes = 4 << 20;

}  // namespace

GlDecodedImage GlDecodedImage::read(const QString& file, int largestSide) {
    // Only a regular file: the open of a FIFO would hold the decoding thread for ever.
    const std::unique_ptr<QFile> opened = fileops::openRegularFileOrNull(file);
    if (!opened) return {.failure = QStringLiteral("não é um arquivo legível")};
    QImageReader reader(opened.get(), fileops::imageFormatOf(file));
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > largestSide) {
        reader.setScaledSize(size.scaled(largestSide, largestSide, Qt::KeepAspectRatio));
        // Most formats (PNG) decode whole before scaling: the process's reader limit is raised to
        // the whole picture, up to the largest one the engine takes.
        const std::int64_t wholeMb = static_cast<std::int64_t>(size.width()) * size.height() * 4 / (1024 * 1024) + 1;
        if (wholeMb > QImageReader::allocationLimit() &&
            wholeMb <= static_cast<std::int64_t>(BRV_MAX_PIXELS) * 4 / (1024 * 1024))
            QImageReader::setAllocationLimit(static_cast<int>(wholeMb));
    }
    const QImage image = reader.read();
    if (image.isNull()) return {.failure = reader.errorString()};
    return {.pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied), .opaque = !image.hasAlphaChannel()};
}

int GlOutputRenderer::largestImageSide() const {
    return std::min({std::max(editorImageSide, imageSide_), largestTexture_ > 0 ? largestTexture_ : BRV_MAX_SIDE,
                     static_cast<int>(BRV_MAX_SIDE)});
}

std::optional<GlOutputRenderer::Texture> GlOutputRenderer::imageTexture(const std::string& key) {
    if (const auto found = images_.find(key); found != images_.end()) return found->second;
    if (missingImages_.contains(key) || imageLoads_.contains(key)) return std::nullopt;
    // A missing file is looked for again on a later frame.
    const std::optional<QString> file =
        GlMediaFiles::existingFile(QString::fromStdString(key), mediaRoot_ ? mediaRoot_() : QString());
    if (!file) {
        missingFiles_.insert(key);
        return std::nullopt;
    }
    // A small picture is read at once, in the frame that first shows it. The size is read
    // without waiting: this is the draw thread.
    const std::unique_ptr<QFile> opened = fileops::openRegularFileOrNull(*file);
    const QSize size = opened ? QImageReader(opened.get(), fileops::imageFormatOf(*file)).size() : QSize();
    if (size.isValid() && static_cast<std::int64_t>(size.width()) * size.height() <= smallImagePixels)
        return imageDecoded(key, GlDecodedImage::read(*file, largestImageSide()));
    startImageLoad(key, *file);
    return std::nullopt;
}

void GlOutputRenderer::startImageLoad(const std::string& key, const QString& file) {
    QThreadPool* pool = decodePool_ ? decodePool_ : QThreadPool::globalInstance();
    imageLoads_.emplace(key, ImageLoad{.decoding = QtConcurrent::run(pool, &GlDecodedImage::read, file, largestImageSide())});
}

void GlOutputRenderer::loadImagesAhead() {
    std::vector<std::string> upcoming;
    {
        const std::lock_guard guard(lock_);
        upcoming = upcomingImages_;
    }
    const QString root = mediaRoot_ ? mediaRoot_() : QString();
    for (const std::string& key : upcoming) {
        if (images_.contains(key) || missingImages_.contains(key) || imageLoads_.contains(key)) continue;
        // A file that is not there yet is asked for again once a layer shows it.
        if (const std::optional<QString> file = GlMediaFiles::existingFile(QString::fromStdString(key), root))
            startImageLoad(key, *file);
    }
}

void GlOutputRenderer::uploadImages() {
    std::vector<std::string> order;
    for (const auto& [key, load] : imageLoads_)
        if (waitedImages_.contains(key)) order.push_back(key);
    for (const auto& [key, load] : imageLoads_)
        if (!waitedImages_.contains(key)) order.push_back(key);
    for (const std::string& key : order) {
        ImageLoad& load = imageLoads_.at(key);
        if (!load.decoded) {
            if (!load.decoding.isFinished()) continue;
            load.decoded = load.decoding.result();
            load.decoding = {};
            const QImage& pixels = load.decoded->pixels;
            if (pixels.isNull() || !fitsTexture(pixels.width(), pixels.height())) {
                noteUnreadable(key, load.decoded->failure);
                imageLoads_.erase(key);
                imagesArrived_ = true;
                continue;
            }
            const auto strips = static_cast<int>(std::clamp<std::int64_t>(
                (pixels.sizeInBytes() + stripBytes - 1) / stripBytes, 1, std::min(GlPrograms::largestStrips, pixels.height())));
            load.texture = {.width = pixels.width(), .height = pixels.height(), .opaque = load.decoded->opaque,
                            .stripRows = (pixels.height() + strips - 1) / strips};
            // Rounded up, the rows may fill fewer strips.
            load.stripCount = (pixels.height() + load.texture.stripRows - 1) / load.texture.stripRows;
            // The program that draws a plain layer of a picture in strips is made now, in a frame
            // of its own, rather than in the first frame that shows one.
            if (load.stripCount > 1) {
                GlUniforms stripped;
                stripped.flags = {1, 0, 0, 0};
                stripped.flags2 = {0, 1, 1, 0};
                programs_.layerFor(*gl_, stripped);
            }
            return;
        }
        uploadStrip(load);
        if (load.stripsUp == load.stripCount) {
            images_.emplace(key, load.texture);
            imageLoads_.erase(key);
            imagesArrived_ = true;
        }
        return;
    }
}

void GlOutputRenderer::uploadStrip(ImageLoad& load) {
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    const QImage& pixels = load.decoded->pixels;
    // The frame's draws start on their own while the strip goes up into a texture none of them
    // uses.
    gl.glFlush();
    // The strip's rows and one of either neighbour.
    const int k = load.stripsUp;
    const int first = std::max(k * load.texture.stripRows - (k > 0 ? 1 : 0), 0);
    const int last = std::min((k + 1) * load.texture.stripRows + 1, pixels.height());
    unsigned id = 0;
    gl.glGenTextures(1, &id);
    gl.glBindTexture(GL_TEXTURE_2D, id);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pixels.bytesPerLine() / 4));
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels.width(), last - first, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels.constScanLine(first));
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    if (k == 0)
        load.texture.id = id;
    else
        load.texture.strips.push_back(id);
    ++load.stripsUp;
}

std::optional<GlOutputRenderer::Texture> GlOutputRenderer::imageDecoded(const std::string& key,
                                                                         const GlDecodedImage& decoded) {
    const std::optional<Texture> texture =
        decoded.pixels.isNull() ? std::nullopt : uploadTexture(decoded.pixels, decoded.opaque);
    if (!texture) {
        noteUnreadable(key, decoded.failure);
        return std::nullopt;
    }
    images_.emplace(key, *texture);
    return texture;
}

void GlOutputRenderer::noteUnreadable(const std::string& key, const QString& failure) {
    missingImages_.insert(key);
    log(QStringLiteral("[brivon] saída OpenGL: imagem ilegível %1: %2")
            .arg(QString::fromStdString(key), failure.isEmpty() ? QStringLiteral("grande demais para uma textura") : failure));
}

}  // namespace brivon
