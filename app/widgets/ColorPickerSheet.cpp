/*
 * Edits one colour held as hue, saturation, value and alpha. Sliders and swatches write into those
 * fields and then call showColour(), which pushes the state back out to the preview, hex text,
 * swatch ring and slider gradients. The ARGB value is computed from the fields on demand, so
 * nothing has to be kept in step with it. The free function at the end runs the sheet and reads
 * the result while the sheet still exists.
 */
#include "ColorPickerSheet.h"

#include "DialogHome.h"
#include "HsvSlider.h"
#include "ModalDialog.h"
#include "SwatchGrid.h"
#include "l10n/AppLocalizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brivon {

namespace {

constexpr int previewSize = 56;
constexpr int previewRadius = 12;

// A rounded square filled with a colour, drawn over a checkerboard so that alpha shows.
class ColourPreview final : public QWidget {
public:
    explicit ColourPreview(QWidget* parent) : QWidget(parent) { setFixedSize(previewSize, previewSize); }
    void setColour(QRgb argb) {
        colour_ = argb;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), previewRadius, previewRadius);
        // The clip rounds both the checkerboard and the colour over it.
        painter.setClipPath(square);
        constexpr int cell = 8;
        // Cells alternate by the parity of column plus row: x = 8, y = 0 gives 1, the lighter
        // grey; x = 8, y = 8 gives 2, the darker one.
        for (int y = 0; y < height(); y += cell)
            for (int x = 0; x < width(); x += cell)
                painter.fillRect(x, y, cell, cell, ((x + y) / cell) % 2 ? QColor(0x50, 0x50, 0x56) : QColor(0x30, 0x30, 0x36));
        painter.fillRect(rect(), QColor::fromRgba(colour_));
    }

private:
    QRgb colour_ = 0;
};

// The colour at hue (degrees), saturation and value, opaque.
QColor hsv(double hueDegrees, double saturation, double value) {
    // QColor accepts only 0..1 here and yields an invalid colour otherwise, so each component is
    // clamped.
    return QColor::fromHsvF(std::clamp(hueDegrees, 0.0, 360.0) / 360.0, std::clamp(saturation, 0.0, 1.0),
                           std::clamp(value, 0.0, 1.0));
}

}  // namespace

ColorPickerSheet::ColorPickerSheet(QWidget* view, QRgb initial) : BottomSheet(view) {
    const auto l10n = AppLocalizations::of(view);
    setWindowTitle(l10n->colorLabel());
    const QColor start = QColor::fromRgba(initial);
    float h = 0, s = 0, v = 0;
    start.getHsvF(&h, &s, &v);
    // Qt reports a hue of -1 for greys, which have none; the sheet then starts at 0, red.
    hueDegrees_ = h < 0 ? 0 : h * 360.0;
    saturationValue_ = s;
    brightnessValue_ = v;
    alpha_ = qAlpha(initial);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* preview = new ColourPreview(this);
    preview_ = preview;
    auto* title = new QLabel(l10n->colorLabel(), this);
    title->setProperty("textStyle", QStringLiteral("titleMedium"));
    hex_ = new QLabel(this);
    hex_->setProperty("textStyle", QStringLiteral("secondary"));
    hex_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header->addWidget(preview);
    header->addWidget(title, 1);
    header->addWidget(hex_);
    column->addLayout(header);

    swatches_ = new SwatchGrid({presets.begin(), presets.end()}, [this](QRgb argb) { pick(argb); }, this);
    column->addWidget(swatches_);

    // Sliders work in 0..1, so hue is scaled on the way in and divided by 360 again in
    // showColour(): a position of 0.5 is 180 degrees.
    hue_ = new HsvSlider(l10n->colorHue(), [this](double x) {
        hueDegrees_ = x * 360.0;
        showColour();
    }, this);
    saturation_ = new HsvSlider(l10n->colorSaturation(), [this](double x) {
        saturationValue_ = x;
        showColour();
    }, this);
    brightness_ = new HsvSlider(l10n->colorBrightness(), [this](double x) {
        brightnessValue_ = x;
        showColour();
    }, this);
    column->addWidget(hue_);
    column->addWidget(saturation_);
    column->addWidget(brightness_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    cancel_ = new QPushButton(l10n->cancelButton(), this);
    cancel_->setProperty("variant", QStringLiteral("outlined"));
    // An auto-default button becomes the default when it has the focus, and Enter would then
    // cancel; switched off, Enter stays with the button below.
    cancel_->setAutoDefault(false);
    use_ = new QPushButton(l10n->useColorButton(), this);
    use_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(use_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(use_, 1);
    column->addLayout(buttons);
    // Comes last, because it touches the preview, the label, the swatches and all three sliders.
    showColour();
}

// Puts the kept alpha back on the opaque colour made from the three components, so moving a slider
// never changes the transparency.
QRgb ColorPickerSheet::current() const {
    const QColor opaque = hsv(hueDegrees_, saturationValue_, brightnessValue_);
    return qRgba(opaque.red(), opaque.green(), opaque.blue(), alpha_);
}

QString ColorPickerSheet::hexOf(QRgb argb) {
    // The mask drops alpha and the padding keeps six digits: 0xFF00E5C3 becomes #00E5C3, where the
    // leading zeros would otherwise be lost.
    return QStringLiteral("#%1").arg(argb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

QString ColorPickerSheet::hexText() const {
    return hexOf(current());
}

std::optional<int> ColorPickerSheet::ringedPreset() const {
    return swatches_->ringed();
}

// Takes a swatch over as the whole colour. Alpha becomes opaque as well, so a translucent starting
// colour loses its transparency here, unlike with the sliders.
void ColorPickerSheet::pick(QRgb argb) {
    const QColor picked = QColor::fromRgb(argb);
    float h = 0, s = 0, v = 0;
    picked.getHsvF(&h, &s, &v);
    // A grey keeps the hue set before.
    if (h >= 0) hueDegrees_ = h * 360.0;
    saturationValue_ = s;
    brightnessValue_ = v;
    alpha_ = 0xFF;
    showColour();
}

// Brings each display in line with the fields. Every change to them has to end here, or the
// preview and the gradients would show an older colour.
void ColorPickerSheet::showColour() {
    const QRgb colour = current();
    // The field has the type QWidget because the preview class is local to this source file. The
    // cast holds since the constructor assigns nothing else to it.
    static_cast<ColourPreview*>(preview_)->setColour(colour);
    hex_->setText(hexText());
    swatches_->setCurrent(colour);
    std::vector<QColor> hues;
    // Seven stops, 0 to 360 in steps of 60; red stands at both ends, as the hue circle closes
    // there.
    for (int degrees = 0; degrees <= 360; degrees += 60) hues.push_back(hsv(degrees, 1, 1));
    hue_->show(hueDegrees_ / 360.0, hues);
    // Each end shows what the slider would give there with the other two components held, so
    // moving one slider recolours the others' tracks. At value 0 both ends are black.
    saturation_->show(saturationValue_, {hsv(hueDegrees_, 0, brightnessValue_), hsv(hueDegrees_, 1, brightnessValue_)});
    // Value 0 is black whatever the hue and saturation, so the lower end is fixed.
    brightness_->show(brightnessValue_, {Qt::black, hsv(hueDegrees_, saturationValue_, 1)});
}

// The sheet opens over the dialog home of the view, while answerTo() is given the view itself. The
// colour is read only after acceptance; otherwise the edits go away with the sheet.
std::optional<QRgb> showColorPickerSheet(QWidget* view, QRgb initial) {
    ModalDialog<ColorPickerSheet> sheet(new ColorPickerSheet(DialogHome::of(view), initial));
    sheet.answerTo(view);
    if (!sheet.accepted()) return std::nullopt;
    return sheet->current();
}

}  // namespace brivon
