#pragma once

#include <QImage>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace brivon {

struct LayerMask;

// The rendered images of feathered masks, least recently used first, at most eight. One per UI
// engine, used on its thread only. Images are shared: one evicted while a view still draws
// with it lives on until that view lets it go.
class MaskImages {
public:
    static constexpr std::size_t capacity = 8;

    using Image = std::shared_ptr<const QImage>;

    // The cached image of the mask, made the most recently used, or a newly rendered one.
    Image get(const struct LayerMask& mask);

    // A new 1280 × 720 coverage image (Format_Alpha8): the mask's outline filled and blurred with
    // sigma feather / 2; an inverted mask fills the surface grown by 2 × feather around a hole.
    static QImage render(const struct LayerMask& mask);

    // The mask's JSON text, "@" and the surface size, as in "…@1280.0x720.0".
    static QString keyOf(const struct LayerMask& mask);

    std::size_t size() const { return entries_.size(); }
    bool contains(const QString& key) const;
    // Keys from least to most recently used.
    std::vector<QString> keys() const;

private:
    std::vector<std::pair<QString, Image>> entries_;
};

}  // namespace brivon
