// The pictures of paints on the design canvas and their placement by the content transform.
#include "NativeCompositor.h"

#include "media/RegularFile.h"

#include <QDebug>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <future>
#include <set>

namespace brivon {

namespace {

// The image scaled uniformly to cover the canvas, centred.
QTransform coverOf(const QSize& size) {
    const double w = size.width();
    const double h = size.height();
    const double s = std::max(NativeCompositor::srcSize.width() / w, NativeCompositor::srcSize.height() / h);
    return QTransform(s, 0, 0, s, (NativeCompositor::srcSize.width() - w * s) / 2,
                      (NativeCompositor::srcSize.height() - h * s) / 2);
}

// Pictures larger than this on their longer side are read scaled down, as the editor's image cache
// does, unless the output is larger: a photo of many megapixels would exceed the reader's
// allocation limit at full size and leave its layer empty.
constexpr int largestImageSide = 4096;
// 2^28 pixels of 4 bytes: the largest source the render engine takes.
constexpr qint64 largestWholeImageMb = 1024;

// The image file's pixels as stored (an orientation tag is not applied), scaled down to fit the
// larger of 4096 and the output's longer side; null when it cannot be read, with `failure` saying
// why.
QImage readImageScaled(const QString& file, const QSize& output, QString& failure) {
    std::unique_ptr<QFile> opened;
    try {
        opened = fileops::openRegularFile(file);
    } catch (const FileError& error) {
        failure = QString::fromUtf8(error.what());
        return {};
    }
    QImageReader reader(opened.get(), fileops::imageFormatOf(file));
    reader.setAutoTransform(false);
    const int largest = std::max({largestImageSide, output.width(), output.height()});
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > largest) {
        reader.setScaledSize(size.scaled(largest, largest, Qt::KeepAspectRatio));
        // Most formats (PNG) decode whole before scaling: the process's reader limit is raised to
        // the whole picture, up to the largest one the engine takes.
        const qint64 wholeMb = static_cast<qint64>(size.width()) * size.height() * 4 / (1024 * 1024) + 1;
        if (wholeMb > QImageReader::allocationLimit() &&
            wholeMb <= largestWholeImageMb)
            QImageReader::setAllocationLimit(static_cast<int>(wholeMb));
    }
    QImage image = reader.read();
    if (image.isNull()) failure = reader.errorString();
    return image;
}

std::optional<NativePicture> covering(const QImage& image) {
    if (image.width() <= 0 || image.height() <= 0) return std::nullopt;
    return NativePicture::ofImage(image, coverOf(image.size()));
}

}  // namespace

std::optional<QString> NativeCompositor::resolvePath(const QString& mediaPath) const {
    return store_.resolve(mediaPath);
}

std::optional<NativePicture> NativeCompositor::source(const NativePaint& paint, std::optional<qint64> mediaUs,
                                                      const NativeEffects& effects, const NativeVideoUse& use) {
    if (paint.type == u"color") return NativePicture::ofPlane(color(paint.argb));
    if (paint.type == u"image") {
        if (!paint.path) return std::nullopt;
        const std::optional<QImage> picture = image(*paint.path);
        if (!picture) {
            unreadMedia_.insert(*paint.path);
            return std::nullopt;
        }
        return covering(*picture);
    }
    if (paint.isVideo()) {
        if (!paint.path) return std::nullopt;
        // By the scene's media path: resolving it touches the disk, and is done once per reader.
        std::pair<QString, qint64> shownKey{*paint.path, mediaUs.value_or(0)};
        if (const auto shown = shownVideos_.find(shownKey); shown != shownVideos_.end()) {
            // Uses in step decode the file once: this one's reader would only read the same frames.
            videos_.erase(use);
            return covering(shown->second);
        }
        const auto unread = [&] {
            unreadMedia_.insert(*paint.path);
            return std::nullopt;
        };
        auto known = videos_.find(use);
        if (known == videos_.end()) {
            if (unopenedVideos_.contains(use)) return unread();
            const std::optional<QString> file = resolvePath(*paint.path);
            if (!file) return unread();
            std::unique_ptr<SequentialVideoSource> video = SequentialVideoSource::open(*file);
            if (!video) return unread();
            known = videos_.emplace(use, std::move(video)).first;
        }
        const std::optional<QImage> frame = known->second->frame(static_cast<double>(shownKey.second) / 1e6);
        if (!frame) return unread();
        shownVideos_.emplace(std::move(shownKey), *frame);
        return covering(*frame);
    }
    if (paint.type == u"text") {
        if (!paint.text) return std::nullopt;
        const std::optional<QImage> picture = textPicture(*paint.text, paint.argb, effects);
        if (!picture) return std::nullopt;
        return NativePicture::ofImage(*picture);
    }
    return std::nullopt;
}

std::optional<QImage> NativeCompositor::image(const QString& mediaPath) {
    if (const auto known = images_.constFind(mediaPath); known != images_.cend()) return *known;
    const std::optional<QString> file = resolvePath(mediaPath);
    if (!file) return std::nullopt;
    QString failure;
    QImage image = readImageScaled(*file,
                                   QSize(static_cast<int>(std::min<qint64>(scene_->width(), INT_MAX)),
                                         static_cast<int>(std::min<qint64>(scene_->height(), INT_MAX))),
                                   failure);
    if (image.isNull()) {
        if (!unreadImages_.contains(*file))
            qWarning().noquote() << QStringLiteral("[native] imagem ilegível %1: %2").arg(*file, failure);
        unreadImages_.insert(*file);
        return std::nullopt;
    }
    unreadImages_.remove(*file);
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    images_.insert(mediaPath, image);
    return image;
}

void NativeCompositor::openMediaAhead(const std::vector<std::optional<NativeResolved>>& layers) {
    unopenedVideos_.clear();
    std::vector<std::pair<NativeVideoUse, std::future<std::unique_ptr<SequentialVideoSource>>>> opening;
    QStringList images;
    std::set<std::pair<QString, qint64>> firstUses;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const std::optional<NativeResolved>& r = layers[i];
        if (!r || !r->paint.path) continue;
        const QString& path = *r->paint.path;
        if (r->paint.type == u"image") {
            if (!images_.contains(path) && !images.contains(path)) images.push_back(path);
            continue;
        }
        if (!r->paint.isVideo()) continue;
        const qint64 mediaUs = r->mediaUs.value_or(0);
        // A later use at the same time takes the first one's picture (see source).
        if (!firstUses.emplace(path, mediaUs).second) continue;
        const NativeVideoUse use{i, r->clip};
        if (videos_.contains(use)) continue;
        const std::optional<QString> file = resolvePath(path);
        if (!file) continue;
        opening.emplace_back(use, std::async(std::launch::async, [file = *file, seconds = static_cast<double>(mediaUs) / 1e6] {
            std::unique_ptr<SequentialVideoSource> video = SequentialVideoSource::open(file);
            if (video) video->prefetch(seconds);
            return video;
        }));
    }
    // Only when there is something to do beside the readers' opening: an image read alone here
    // would be read the same way a moment later.
    if (!opening.empty())
        for (const QString& path : images) image(path);
    for (auto& [use, video] : opening) {
        if (std::unique_ptr<SequentialVideoSource> opened = video.get())
            videos_.emplace(use, std::move(opened));
        else
            unopenedVideos_.insert(use);
    }
}

NativePicture NativeCompositor::applyContent(const NativePicture& picture, const NativeContent& content) {
    if (content.x == 0 && content.y == 0 && content.scale == 1 && content.rotation == 0) return picture;
    const double cx = srcSize.width() / 2.0;
    const double cy = srcSize.height() / 2.0;
    QTransform move;
    move.translate(cx + srcSize.width() * content.x, cy + srcSize.height() * content.y);
    move.rotate(content.rotation);
    move.scale(content.scale, content.scale);
    move.translate(-cx, -cy);
    NativePicture moved = picture;
    moved.toCanvas = picture.toCanvas * move;
    return moved;
}

void NativeCompositor::stopVideos() {
    for (auto& [use, video] : videos_) video->stop();
}

void NativeCompositor::dropIdleVideos(qint64 atUs) {
    shownVideos_.clear();
    const std::vector<NativeLayer>& layers = scene_->layers();
    const qint64 atMs = atUs / 1000 - (atUs % 1000 < 0 ? 1 : 0);
    std::erase_if(videos_, [&layers, atMs](const auto& entry) {
        const NativeVideoUse& use = entry.first;
        if (use.layer >= layers.size()) return true;
        const NativeLayer& layer = layers[use.layer];
        const NativeClip* active = layer.activeClip(atMs);
        const std::optional<std::size_t> clip =
            active ? std::optional<std::size_t>(static_cast<std::size_t>(active - layer.clips.data())) : std::nullopt;
        return clip != use.clip;
    });
}

}  // namespace brivon
