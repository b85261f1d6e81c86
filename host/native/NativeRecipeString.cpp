/*
 * Writes a text picture's recipe, colour and effects as one string, so that equal settings give
 * equal text. `of` puts the fields in a fixed order and takes the effects as one nested piece from
 * `effects`. Both send their fractional numbers through `real` and their colours through `colour`,
 * so a value reads the same in either part.
 */
#include "NativeRecipeString.h"

#include "NativeEffects.h"
#include "NativeTextRecipe.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>

namespace brivon {

namespace {

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString colour(quint32 argb) {
    return QString::number(argb);
}

}  // namespace

QString NativeRecipeString::real(double value) {
    std::array<char, 64> buffer{};
    // Without a precision, to_chars gives the shortest text that reads back as the same double,
    // whatever the locale: 0.12 stays "0.12", and two different finite values never share a text.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc()) return QString::number(value);
    QString text = QString::fromLatin1(buffer.data(), end - buffer.data());
    // Plain digits are a whole value; an exponent, a point or "inf" already read as a real.
    const bool whole = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit() || c == u'-'; });
    // So 6 becomes "6.0" and -0 becomes "-0.0", while 1e+22 keeps its form because of the "e".
    if (whole) text += QStringLiteral(".0");
    return text;
}

QString NativeRecipeString::effects(const NativeEffects& e) {
    const QStringList fields{
        QStringLiteral("strokeWidth: ") + real(e.strokeWidth),  QStringLiteral("strokeArgb: ") + colour(e.strokeArgb),
        QStringLiteral("shadowDx: ") + real(e.shadowDx),        QStringLiteral("shadowDy: ") + real(e.shadowDy),
        QStringLiteral("shadowBlur: ") + real(e.shadowBlur),    QStringLiteral("shadowArgb: ") + colour(e.shadowArgb),
        QStringLiteral("hasShadow: ") + flag(e.hasShadow),      QStringLiteral("glowRadius: ") + real(e.glowRadius),
        QStringLiteral("glowArgb: ") + colour(e.glowArgb),      QStringLiteral("bevelDepth: ") + real(e.bevelDepth),
        QStringLiteral("bevelHi: ") + colour(e.bevelHi),        QStringLiteral("bevelLo: ") + colour(e.bevelLo)};
    return QStringLiteral("Effects(") + fields.join(QStringLiteral(", ")) + u')';
}

QString NativeRecipeString::of(const NativeTextRecipe& recipe, quint32 argb, const NativeEffects& e) {
    // Without a font its piece is empty but still there, so the arc, colour and effects after it
    // keep their places.
    const QStringList fields{recipe.text,        real(recipe.size), recipe.align,
                             flag(recipe.bold),  flag(recipe.italic), recipe.font.value_or(QString()),
                             real(recipe.arc),   colour(argb),     effects(e)};
    return fields.join(u'|');
}

}  // namespace brivon
