/*
 * Shows as much of a text as fits a number of lines at the current width. The full text is kept
 * apart from the label's shown text, and clamped() lays it out afresh for each width, so a wider
 * label regains words cut earlier. Resizing updates the text, and the size hints measure the same
 * clamped form.
 */
#include "ClampedLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QTextLayout>

namespace brivon {

ClampedLabel::ClampedLabel(const QString& text, int lines, QWidget* parent)
    : QLabel(parent), full_(text), lines_(lines) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // The width comes from the layout, not from the text's length.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(text);
}

QString ClampedLabel::clamped(int width) const {
    if (width <= 0) return full_;
    QTextLayout layout(full_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QString shown;
    for (int n = 0; n < lines_; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const QString part = full_.mid(line.textStart(), line.textLength());
        // With two lines and 100 characters, if line two covers 40 to 80, everything from 40 on is
        // elided to one width; line breaks in it become spaces.
        if (n == lines_ - 1 && line.textStart() + line.textLength() < full_.size()) {
            shown += fontMetrics().elidedText(full_.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        shown += part;
    }
    layout.endLayout();
    return shown;
}

int ClampedLabel::heightForWidth(int width) const {
    const QString text = clamped(width);
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text);
    return std::min(bounds.height(), fontMetrics().lineSpacing() * lines_);
}

QSize ClampedLabel::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : fontMetrics().averageCharWidth() * 40;
    return {width, heightForWidth(width)};
}

QSize ClampedLabel::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 6, fontMetrics().height()};
}

void ClampedLabel::resizeEvent(QResizeEvent* event) {
    const QString text = clamped(event->size().width());
    // Setting unchanged text again would cause needless relayout.
    if (text != this->text()) setText(text);
    QLabel::resizeEvent(event);
}

}  // namespace brivon
