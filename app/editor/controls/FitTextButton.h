#pragma once

#include <QPushButton>
#include <QString>

namespace brivon {

// A push button whose one-line label shrinks (down to a floor) until it fits the button's width.
// Its look is a style sheet block without a font size; the button adds the size it fits at.
class FitTextButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr int largestFont = 16;
    static constexpr int smallestFont = 9;

    explicit FitTextButton(QWidget* parent = nullptr);

    void setLook(const QString& css);
    void setLabel(const QString& text);
    // The font size the label is drawn at now.
    int fontPixels() const { return fontPixels_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QString look_;
    int fontPixels_ = largestFont;
};

}  // namespace brivon
