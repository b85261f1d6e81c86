#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace brivon {

class AppLocalizations;

// An animatable property of a layer: one of eleven named fields, or the x or y coordinate of one
// vertex (named "c", the index and "x" or "y": c0x). Equal when the names are equal.
class AnimProp {
public:
    enum class Field {
        opacity,
        contentX,
        contentY,
        contentScale,
        contentRotation,
        strokeWidth,
        shadowX,
        shadowY,
        shadowBlur,
        glowRadius,
        bevelDepth,
        vertex,
    };

    static const AnimProp& opacity();
    static const AnimProp& contentX();
    static const AnimProp& contentY();
    static const AnimProp& contentScale();
    static const AnimProp& contentRotation();
    static const AnimProp& strokeWidth();
    static const AnimProp& shadowX();
    static const AnimProp& shadowY();
    static const AnimProp& shadowBlur();
    static const AnimProp& glowRadius();
    static const AnimProp& bevelDepth();
    // The eleven named properties, in their order.
    static const std::vector<AnimProp>& named();

    static AnimProp vertexX(int index);
    static AnimProp vertexY(int index);

    // A named property (exact, case-sensitive), else a vertex property when the whole name is
    // "c", decimal digits and "x" or "y"; else none.
    static std::optional<AnimProp> byName(const QString& name);

    const QString& name() const { return name_; }
    Field field() const { return field_; }
    bool isVertex() const { return field_ == Field::vertex; }
    // The vertex index of a vertex property; -1 for a named one.
    int vertexIndex() const { return vertex_; }
    // For a vertex property: the x coordinate (else the y).
    bool isX() const { return x_; }

    QString label(const AppLocalizations& l10n) const;

    bool operator==(const AnimProp& other) const { return name_ == other.name_; }
    std::size_t hash() const { return std::hash<QString>()(name_); }

private:
    AnimProp(QString name, Field field, int vertex, bool x)
        : name_(std::move(name)), field_(field), vertex_(vertex), x_(x) {}

    QString name_;
    Field field_;
    int vertex_;
    bool x_;
};

}  // namespace brivon

template <>
struct std::hash<brivon::AnimProp> {
    std::size_t operator()(const brivon::AnimProp& prop) const noexcept { return prop.hash(); }
};

namespace brivon {
inline std::size_t qHash(const AnimProp& prop, std::size_t seed = 0) noexcept {
    return ::qHash(prop.name(), seed);
}
}  // namespace brivon
