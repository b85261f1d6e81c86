/*
 * Converts text alignments to and from their names, caps the text that gets drawn, and builds
 * edited copies of a text paint.
 */
#include "TextPaint.h"

#include "Finite.h"

namespace brivon {

QString textAlignmentName(TextAlignment align) {
    switch (align) {
    case TextAlignment::left: return QStringLiteral("left");
    case TextAlignment::center: return QStringLiteral("center");
    case TextAlignment::right: return QStringLiteral("right");
    }
    return {};
}

std::optional<TextAlignment> textAlignmentByName(const QString& name) {
    for (TextAlignment align : {TextAlignment::left, TextAlignment::center, TextAlignment::right})
        if (textAlignmentName(align) == name) return align;
    return std::nullopt;
}

QString drawnText(const QString& text) {
    if (text.size() <= drawnTextLength) return text;
    // Counted in UTF-16 units. A high surrogate at index 9,999 would lose its partner at index
    // 10,000, so the cut then keeps 9,999 units.
    const qsizetype end = text.at(drawnTextLength - 1).isHighSurrogate() ? drawnTextLength - 1 : drawnTextLength;
    return text.left(end);
}

std::shared_ptr<const TextPaint> TextPaint::copyWith(const Changes& changes) const {
    TextPaintFields next = fields();
    if (changes.text) next.text = *changes.text;
    next.size = finiteOr(changes.size, size);
    if (changes.argb) next.argb = *changes.argb;
    if (changes.align) next.align = *changes.align;
    if (changes.bold) next.bold = *changes.bold;
    if (changes.italic) next.italic = *changes.italic;
    if (changes.fontFamily) next.fontFamily = changes.fontFamily;
    next.arc = finiteOr(changes.arc, arc);
    // Comes after the fontFamily assignment so that clearFont wins when both are given.
    if (changes.clearFont) next.fontFamily.reset();
    return make(std::move(next));
}

}  // namespace brivon
