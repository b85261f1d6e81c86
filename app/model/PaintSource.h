#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

namespace brivon {

class AppLocalizations;

enum class PaintKind { none, color, image, video, assetVideo, library, text };

// What a layer or a clip shows. A holder asks the kind and reads that kind's fields through as<T>().
// Paints have no value equality.
class PaintSource {
public:
    virtual ~PaintSource() = default;
    PaintSource(const PaintSource&) = delete;
    PaintSource& operator=(const PaintSource&) = delete;

    PaintKind kind() const { return kind_; }

    // The paint as one kind, or nullptr when it is another.
    template <class T>
    const T* as() const {
        return kind_ == T::paintKind ? static_cast<const T*>(this) : nullptr;
    }

    // The name of the paint's kind in the given language; a layer without a name shows it.
    QString defaultName(const AppLocalizations& l10n) const;

protected:
    explicit PaintSource(PaintKind kind) : kind_(kind) {}

private:
    PaintKind kind_;
};

using PaintSourcePtr = std::shared_ptr<const PaintSource>;

// No content; one shared constant.
class NonePaint final : public PaintSource {
public:
    static constexpr PaintKind paintKind = PaintKind::none;
    static const std::shared_ptr<const NonePaint>& instance();

private:
    NonePaint() : PaintSource(paintKind) {}
};

// The shape filled with one colour.
class ColorPaint final : public PaintSource {
public:
    static constexpr PaintKind paintKind = PaintKind::color;
    explicit ColorPaint(quint32 argb) : PaintSource(paintKind), argb(argb) {}
    static std::shared_ptr<const ColorPaint> make(quint32 argb) { return std::make_shared<const ColorPaint>(argb); }

    const quint32 argb;
};

// An image file, by its path relative to the media root.
class ImagePaint final : public PaintSource {
public:
    static constexpr PaintKind paintKind = PaintKind::image;
    explicit ImagePaint(QString path) : PaintSource(paintKind), path(std::move(path)) {}
    static std::shared_ptr<const ImagePaint> make(QString path) { return std::make_shared<const ImagePaint>(std::move(path)); }

    const QString path;
};

// A video file, by its path relative to the media root.
class VideoPaint final : public PaintSource {
public:
    static constexpr PaintKind paintKind = PaintKind::video;
    explicit VideoPaint(QString path) : PaintSource(paintKind), path(std::move(path)) {}
    static std::shared_ptr<const VideoPaint> make(QString path) { return std::make_shared<const VideoPaint>(std::move(path)); }

    const QString path;
};

// A video among the application's own assets ("assets/..."), never joined to the media root.
class AssetVideoPaint final : public PaintSource {
public:
    static constexpr PaintKind paintKind = PaintKind::assetVideo;
    explicit AssetVideoPaint(QString asset) : PaintSource(paintKind), asset(std::move(asset)) {}
    static std::shared_ptr<const AssetVideoPaint> make(QString asset) {
        return std::make_shared<const AssetVideoPaint>(std::move(asset));
    }

    const QString asset;
};

}  // namespace brivon
