#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QSlider;

namespace brivon {

class ElidedLabel;
class FieldEdit;

// A labelled slider with a number field beside it, in display units (percent, pixels, degrees).
// It writes no model: every value leaves through the callback, and the caller converts, clamps
// and stores it. A typed number is passed on as typed, also outside the slider's range; the value
// the caller shows back while it stores it replaces it in the field, so the field shows what was
// stored.
class ValueSlider : public QWidget {
    Q_OBJECT

public:
    // Where values go: the setter for the item the row shows now, and a name for that item.
    struct Target {
        QString item;
        std::function<void(double)> set;
    };
    using Aim = std::function<Target()>;

    struct Config {
        QString label;
        double min = 0;
        double max = 1;
        // Shown after the number; empty shows nothing.
        QString unit;
        int decimals = 0;
        // The slider snaps to round((max − min) / step) stops; none is continuous.
        std::optional<double> step;
        // One row: label, slider, field. Else the label and field above the slider.
        bool inlineLayout = false;
        // The largest number the caller keeps when it is typed beyond the slider's range: the
        // field is made wide enough for it too.
        std::optional<double> largestTyped;
    };

    // `leading` (a keyframe diamond) stands before the label; the slider takes it over.
    ValueSlider(Config config, double value, std::function<void(double)> onChanged, QWidget* leading = nullptr,
                QWidget* parent = nullptr);
    ~ValueSlider() override;

    // For a row shown for one item after another (the selected layer, a page of vertices), in place
    // of the callback: a value of the slider goes to the target `aim` gives at that moment; a number
    // typed or dropped into the field goes to the one it gave when that edit started.
    void aimWith(Aim aim);

    // A new value from outside: the thumb follows at once. The field shows it unless it has the
    // focus (outside changes never disturb typing; it shows it there too once it stands for another
    // item, nothing typed) or holds a number not yet submitted. The caller's answer to a submitted
    // number replaces it, equal or clamped.
    void setValue(double value);
    double value() const { return value_; }
    void setLabel(const QString& label);
    // The width the label needs for its whole text, in the font it is shown in.
    int labelWidthHint() const;
    // One-row layout: the label's width, so that the rows of a column line up.
    void setLabelWidth(int width);
    // For ranges that depend on the document (an output's size).
    void setRange(double min, double max);

    // Stops of a stepped slider; 0 when continuous.
    int divisions() const;
    QLineEdit* field() const { return field_; }
    QSlider* slider() const { return slider_; }

    // Fixed-point with exactly `decimals` digits after the point.
    static QString format(double value, int decimals);
    // "," counts as the decimal point and surrounding spaces are ignored; none unless the whole
    // text is a finite number.
    static std::optional<double> parse(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeThumb();
    // Widens the field past its usual width when the range's widest number would not fit.
    void fitField();
    // The unit inside the field's right edge, and the field's text kept clear of it.
    void placeUnit();
    void submit();
    void showValue();
    void putText(const QString& text);
    int positions() const;

    Config config_;
    double value_;
    Aim aim_;
    // The item shown.
    QString item_;
    ElidedLabel* label_;
    QSlider* slider_;
    QLineEdit* field_;
    QLabel* unit_;
    FieldEdit* edit_ = nullptr;
    // What the row last put into the field.
    QString shownText_;
    // Where the number being typed goes, taken when its edit started.
    Target editTarget_;
    // While the caller takes a submitted number: the value it shows back is its answer.
    bool submitting_ = false;
};

}  // namespace brivon
