#pragma once

#include "PaintSource.h"

#include <optional>

namespace brivon {

enum class TextAlignment { left, center, right };

QString textAlignmentName(TextAlignment align);
std::optional<TextAlignment> textAlignmentByName(const QString& name);

// The fields of a text paint, with the defaults of a new one.
struct TextPaintFields {
    // May hold line breaks.
    QString text;
    // Text height as a fraction of the content surface's height.
    double size = 0.2;
    quint32 argb = 0xFFFFFFFF;
    TextAlignment align = TextAlignment::center;
    bool bold = false;
    bool italic = false;
    // None: the default font.
    std::optional<QString> fontFamily;
    // Bend along a circular arc, in degrees; 0 is straight.
    double arc = 0;
};

// What of a text is laid out and drawn, wherever text is drawn: its first 10,000 characters
// (a surrogate pair is never split). The stored text stays whole; far more than any surface shows,
// and a document holding megabytes of text cannot freeze the drawing.
inline constexpr qsizetype drawnTextLength = 10'000;
QString drawnText(const QString& text);

// A text laid out inside the shape.
class TextPaint final : public PaintSource, public TextPaintFields {
public:
    static constexpr PaintKind paintKind = PaintKind::text;

    explicit TextPaint(TextPaintFields fields) : PaintSource(paintKind), TextPaintFields(std::move(fields)) {}
    static std::shared_ptr<const TextPaint> make(TextPaintFields fields) {
        return std::make_shared<const TextPaint>(std::move(fields));
    }

    // clearFont drops the font family and wins over a fontFamily given with it; a size or arc that
    // is not finite keeps the old value.
    struct Changes {
        std::optional<QString> text;
        std::optional<double> size;
        std::optional<quint32> argb;
        std::optional<TextAlignment> align;
        std::optional<bool> bold;
        std::optional<bool> italic;
        std::optional<QString> fontFamily;
        std::optional<double> arc;
        bool clearFont = false;
    };
    std::shared_ptr<const TextPaint> copyWith(const Changes& changes) const;

    const TextPaintFields& fields() const { return *this; }
};

}  // namespace brivon
