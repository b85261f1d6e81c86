/*
 * Builds the animatable properties and turns their names back into them. The eleven named ones
 * live in one shared table that the accessors index by position, while vertex properties are made
 * on demand from an index and an axis. byName() tries the table first and then parses the vertex
 * form. Identity rests on the name alone, so the name has to be right wherever a property is
 * built.
 */
#include "AnimProp.h"

#include "l10n/AppLocalizations.h"

#include <climits>

namespace brivon {

namespace {

// Position i in the name table must be the field with value i: 0 is opacity, 10 is bevelDepth.
// Reordering the enum, the table or the accessors' indices means changing all three.
AnimProp::Field namedField(int i) {
    return static_cast<AnimProp::Field>(i);
}

}  // namespace

const std::vector<AnimProp>& AnimProp::named() {
    // Built on the first call and never changed after it, so the references the accessors hand out
    // stay valid.
    static const std::vector<AnimProp> props = [] {
        const char* names[] = {"opacity", "contentX", "contentY", "contentScale", "contentRotation", "strokeWidth",
                               "shadowX", "shadowY", "shadowBlur", "glowRadius", "bevelDepth"};
        std::vector<AnimProp> list;
        for (int i = 0; i < static_cast<int>(std::size(names)); ++i)
            list.push_back(AnimProp(QString::fromLatin1(names[i]), namedField(i), -1, false));
        return list;
    }();
    return props;
}

const AnimProp& AnimProp::opacity() { return named()[0]; }
const AnimProp& AnimProp::contentX() { return named()[1]; }
const AnimProp& AnimProp::contentY() { return named()[2]; }
const AnimProp& AnimProp::contentScale() { return named()[3]; }
const AnimProp& AnimProp::contentRotation() { return named()[4]; }
const AnimProp& AnimProp::strokeWidth() { return named()[5]; }
const AnimProp& AnimProp::shadowX() { return named()[6]; }
const AnimProp& AnimProp::shadowY() { return named()[7]; }
const AnimProp& AnimProp::shadowBlur() { return named()[8]; }
const AnimProp& AnimProp::glowRadius() { return named()[9]; }
const AnimProp& AnimProp::bevelDepth() { return named()[10]; }

// Index 0 gives "c0x", the same spelling byName() reads back.
AnimProp AnimProp::vertexX(int index) {
    return AnimProp(QStringLiteral("c%1x").arg(index), Field::vertex, index, true);
}

AnimProp AnimProp::vertexY(int index) {
    return AnimProp(QStringLiteral("c%1y").arg(index), Field::vertex, index, false);
}

std::optional<AnimProp> AnimProp::byName(const QString& name) {
    for (const AnimProp& prop : named())
        if (prop.name_ == name) return prop;
    // c<digits><x|y>; the name is kept as given, so "c01x" stays its own property.
    if (name.size() < 3 || name.front() != QLatin1Char('c')) return std::nullopt;
    const QChar axis = name.back();
    if (axis != QLatin1Char('x') && axis != QLatin1Char('y')) return std::nullopt;
    // "c12x" leaves "12"; the size check above ensures at least one character here.
    const QStringView digits = QStringView(name).mid(1, name.size() - 2);
    // Checked by hand because toLongLong() would also take a sign, and "c-1x" must not pass.
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    // With only digits left, ok turns false just when the number does not fit 64 bits.
    bool ok = false;
    const qlonglong index = digits.toLongLong(&ok);
    // Too many digits for an index: no shape has such a vertex, so it only needs to stay out of range.
    const int vertex = ok && index <= INT_MAX ? static_cast<int>(index) : INT_MAX;
    // "c01x" gets index 1 but differs from vertexX(1), whose name is "c1x".
    return AnimProp(name, Field::vertex, vertex, axis == QLatin1Char('x'));
}

QString AnimProp::label(const AppLocalizations& l10n) const {
    switch (field_) {
    case Field::opacity: return l10n.propOpacity();
    case Field::contentX: return l10n.propContentX();
    case Field::contentY: return l10n.propContentY();
    case Field::contentScale: return l10n.propContentScale();
    case Field::contentRotation: return l10n.propContentRotation();
    case Field::strokeWidth: return l10n.propStrokeWidth();
    case Field::shadowX: return l10n.propShadowX();
    case Field::shadowY: return l10n.propShadowY();
    case Field::shadowBlur: return l10n.propShadowBlur();
    case Field::glowRadius: return l10n.propGlowRadius();
    case Field::bevelDepth: return l10n.propBevelDepth();
    case Field::vertex: {
        // Shown counting from 1, so "c0x" is vertex 1. Widened before the addition because
        // byName() can store INT_MAX.
        const long long number = static_cast<long long>(vertex_) + 1;
        return x_ ? l10n.propVertexX(number) : l10n.propVertexY(number);
    }
    }
    // Reached only by a field value outside the enum, as each case returns.
    return name_;
}

}  // namespace brivon
