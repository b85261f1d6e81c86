/*
 * Draws the step bar by hand, from left to right. The setters only store a value and ask for a
 * repaint; the layout is worked out afresh in each paint, so no stale positions can remain. Labels
 * belong to steps by index, which ties their order to that of the WizardStep enum.
 */
#include "WizardStepBar.h"

#include "theme/BrivonColors.h"

#include <QPainter>

namespace brivon {

namespace {

constexpr int stepCircle = 26;
constexpr int stepLabelGap = 8;
constexpr int stepLineGap = 10;
constexpr int minStepLine = 12;

}  // namespace

// The theme colours are starting values; as Qt properties they can be replaced from outside.
WizardStepBar::WizardStepBar(QWidget* parent)
    : QWidget(parent),
      accent_(QColor::fromRgba(brivonColors::primary)),
      muted_(QColor::fromRgba(brivonColors::outlineVariant)),
      label_(QColor::fromRgba(brivonColors::onSurface)),
      dimLabel_(QColor::fromRgba(brivonColors::onSurfaceDim)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WizardStepBar::setStep(WizardStep step) {
    if (step == step_) return;
    step_ = step;
    update();
}

void WizardStepBar::setLabels(QStringList labels) {
    labels_ = std::move(labels);
    updateGeometry();
    update();
}

void WizardStepBar::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    update();
}

// Applies the same compact rule as paintEvent, so a change to one has to be made in both.
QStringList WizardStepBar::shownLabels() const {
    QStringList shown;
    for (qsizetype i = 0; i < labels_.size(); ++i)
        if (!compact_ || i == qsizetype(step_)) shown << labels_[i];
    return shown;
}

QSize WizardStepBar::sizeHint() const {
    return {600, stepCircle + 16};
}

QSize WizardStepBar::minimumSizeHint() const {
    return {int(wizardSteps.size()) * (stepCircle + minStepLine), stepCircle + 16};
}

void WizardStepBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont numberFont = font();
    numberFont.setPixelSize(13);
    numberFont.setWeight(QFont::DemiBold);
    QFont labelFont = font();
    labelFont.setPixelSize(13);
    const QFontMetrics metrics(labelFont);
    const int count = int(wizardSteps.size());
    const int current = int(step_);

    // Circles and labels take what they need; the lines share what is left.
    std::vector<int> labelWidths(std::size_t(count), 0);
    int fixed = 0;
    for (int i = 0; i < count; ++i) {
        // The size check lets the circles be drawn before labels are set, or with fewer labels
        // than steps.
        const bool shown = i < labels_.size() && (!compact_ || i == current);
        // The width includes the gap before the text, and 0 marks a step without a label.
        if (shown) labelWidths[std::size_t(i)] = stepLabelGap + metrics.horizontalAdvance(labels_[i]);
        fixed += stepCircle + labelWidths[std::size_t(i)];
    }
    const int lines = count - 1;
    // For a width of 600 with one label of 100 including its gap, the circles and label take 230
    // and the gaps 80, so each of the four lines gets 290 / 4 = 72. When little or nothing is
    // left, a line keeps its minimum of 12.
    const int line = std::max(minStepLine, (width() - fixed - 2 * stepLineGap * lines) / std::max(1, lines));
    const int top = (height() - stepCircle) / 2;
    const double middle = top + stepCircle / 2.0;

    int x = 0;
    for (int i = 0; i < count; ++i) {
        const bool reached = i <= current;
        // A line shares the colour of the circle it leads to: with the third step current, circles
        // 1 to 3 and the two lines between them are accented.
        const QColor colour = reached ? accent_ : muted_;
        if (i > 0) {
            painter.setPen(QPen(colour, 2));
            painter.drawLine(QPointF(x + stepLineGap, middle), QPointF(x + stepLineGap + line, middle));
            x += line + 2 * stepLineGap;
        }
        const QRectF circle(x, top, stepCircle, stepCircle);
        // Without this the pen used for the line would also outline the circle.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(circle);
        painter.setFont(numberFont);
        painter.setPen(reached ? QColor::fromRgba(brivonColors::onPrimary) : label_);
        painter.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
        x += stepCircle;
        if (labelWidths[std::size_t(i)] > 0) {
            painter.setFont(labelFont);
            painter.setPen(i == current ? label_ : dimLabel_);
            // The rectangle spans the full height, so vertical centring lines the text up with the
            // circle.
            const QRectF text(x + stepLabelGap, 0, labelWidths[std::size_t(i)] - stepLabelGap, height());
            painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, labels_[i]);
            x += labelWidths[std::size_t(i)];
        }
    }
}

}  // namespace brivon
