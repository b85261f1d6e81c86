/*
 * Decodes image bytes held in memory into the pixel formats used for drawing. decode looks at the
 * content to choose between libheif and QImageReader, and both paths end in premultiplied. A
 * failure on either path gives a null image.
 */
#include "ImageDecoder.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>

#include <libheif/heif.h>

#include <cstring>
#include <memory>

namespace brivon {

namespace {

// These deleters tie libheif objects to unique_ptr, which skips the call for a null pointer, so
// early returns need no cleanup.
struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleFree {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageFree {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

QImage premultiplied(QImage image) {
    if (image.isNull()) return image;
    return image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   : image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

bool ImageDecoder::isHeif(const QByteArray& bytes) {
    if (bytes.size() < 12) return false;
    const heif_filetype_result type =
        heif_check_filetype(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<int>(bytes.size()));
    // Recognised but unsupported files count too: they go to libheif, whose error is then logged,
    // instead of to QImageReader.
    return type == heif_filetype_yes_supported || type == heif_filetype_yes_unsupported;
}

QImage ImageDecoder::decode(const QByteArray& bytes) {
    if (isHeif(bytes)) return decodeHeif(bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return premultiplied(reader.read());
}

QImage ImageDecoder::decodeHeif(const QByteArray& bytes) {
    const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) return {};
    // The context reads straight from the caller's bytes, which must stay unchanged until it is
    // freed at the end of this function.
    heif_error error =
        heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), static_cast<size_t>(bytes.size()), nullptr);
    heif_image_handle* rawHandle = nullptr;
    // Each step runs only if the one before succeeded. Otherwise the raw pointers stay null and
    // the first error reaches the single check below.
    if (error.code == heif_error_Ok) error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    const std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
    heif_image* rawImage = nullptr;
    if (error.code == heif_error_Ok)
        error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    const std::unique_ptr<heif_image, ImageFree> decoded(rawImage);
    if (error.code != heif_error_Ok || !decoded) {
        qWarning().noquote() << "[media] HEIF não decodificado:" << (error.message ? error.message : "");
        return {};
    }
    const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    if (!pixels || width <= 0 || height <= 0) return {};
    // The decoder's plane goes with its image: copy it out.
    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull()) return {};
    // Rows are copied one by one because the decoder may pad them: at width 100, 400 bytes are
    // copied, and a stride of 448 skips the other 48.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels + static_cast<std::ptrdiff_t>(y) * stride, static_cast<size_t>(width) * 4);
    // RGBA8888 has an alpha channel even for opaque pictures, so this path yields
    // ARGB32_Premultiplied.
    return premultiplied(std::move(image));
}

}  // namespace brivon
