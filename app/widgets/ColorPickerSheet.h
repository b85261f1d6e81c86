#pragma once

#include "BottomSheet.h"

#include <QRgb>

#include <array>
#include <optional>

class QLabel;
class QPushButton;

namespace brivon {

class HsvSlider;
class SwatchGrid;

// The application's colour chooser: a preview with the colour's hex text, ten presets and hue,
// saturation and brightness sliders over their gradients. The colour is kept as hue, saturation,
// value and the alpha it started with, so a grey keeps the hue set before and a translucent
// colour stays as translucent.
class ColorPickerSheet : public BottomSheet {
    Q_OBJECT

public:
    static constexpr QRgb defaultColor = 0xFF42C8F5;
    static constexpr std::array<QRgb, 10> presets{0xFFFFFFFF, 0xFF42C8F5, 0xFF4D7CFF, 0xFF9B5CFF, 0xFFFF4FD8,
                                                  0xFFFF4F64, 0xFFFF8A3D, 0xFFF2C14E, 0xFF43D69D, 0xFF00E5C3};

    ColorPickerSheet(QWidget* view, QRgb initial);

    // The current colour as 32-bit ARGB.
    QRgb current() const;
    // "#" and the red, green and blue bytes in upper-case hexadecimal.
    QString hexText() const;
    // The preset drawn with the light ring, or none.
    std::optional<int> ringedPreset() const;

    HsvSlider* hueSlider() const { return hue_; }
    HsvSlider* saturationSlider() const { return saturation_; }
    HsvSlider* brightnessSlider() const { return brightness_; }
    SwatchGrid* swatches() const { return swatches_; }
    QPushButton* useButton() const { return use_; }
    QPushButton* cancelButton() const { return cancel_; }

    static QString hexOf(QRgb argb);

private:
    void pick(QRgb argb);
    void showColour();

    // Hue in degrees 0..360, the rest 0..1; alpha as the byte it started with.
    double hueDegrees_ = 0;
    double saturationValue_ = 0;
    double brightnessValue_ = 0;
    int alpha_ = 255;
    QWidget* preview_;
    QLabel* hex_;
    SwatchGrid* swatches_;
    HsvSlider* hue_;
    HsvSlider* saturation_;
    HsvSlider* brightness_;
    QPushButton* cancel_;
    QPushButton* use_;
};

// Opens the sheet over the view and waits: the chosen colour, or none when cancelled, dismissed
// or when the view went away meanwhile.
std::optional<QRgb> showColorPickerSheet(QWidget* view, QRgb initial = ColorPickerSheet::defaultColor);

}  // namespace brivon
