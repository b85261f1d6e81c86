#pragma once

#include <QString>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace brivon {

class AppLocalizations;
class KeyframedRows;
class SwitchRow;
class ValueSlider;
struct LayerShown;

namespace state {
class Container;
}

// What the layer shows and where: "Fill…" through the content picker, "Range…" for a video, the
// luma key, the content's offset, scale and rotation, and "Center" once they are moved.
class ContentSection : public QWidget {
    Q_OBJECT

public:
    ContentSection(state::Container& container, KeyframedRows& rows, QWidget* parent = nullptr);

    void show(const LayerShown& shown);
    void retranslate(const AppLocalizations& l10n);

    QPushButton* fillButton() const { return fill_; }
    QPushButton* rangeButton() const { return range_; }
    SwitchRow* lumaKey() const { return lumaKey_; }
    ValueSlider* xRow() const { return x_; }
    ValueSlider* yRow() const { return y_; }
    ValueSlider* scaleRow() const { return scale_; }
    ValueSlider* rotationRow() const { return rotation_; }
    QPushButton* centerButton() const { return center_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fill();
    // The four rows' labels as wide as the widest needs, within bounds, so the sliders line up.
    void alignLabels();
    // "Fill…" and "Range…" side by side where both fit whole, else one above the other.
    void arrangeButtons();

    state::Container& container_;
    QString layerId_;
    QLabel* heading_;
    QPushButton* fill_;
    QPushButton* range_;
    QBoxLayout* buttons_;
    SwitchRow* lumaKey_;
    ValueSlider* x_;
    ValueSlider* y_;
    ValueSlider* scale_;
    ValueSlider* rotation_;
    QPushButton* center_;
};

}  // namespace brivon
