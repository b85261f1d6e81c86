#pragma once

#include <QPushButton>
#include <QString>

namespace brivon {

// A push button whose one-line label shrinks (down to a floor) until it fits the button's width;
// when even that is too wide beside the icon, the icon goes. Its look is a style sheet block
// without a font size; the button adds the size it fits at.
class FitTextButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr int largestFont = 16;
    static constexpr int smallestFont = 9;

    explicit FitTextButton(QWidget* parent = nullptr);

    void setLook(const QString& css);
    void setLabel(const QString& text);
    // The icon, and its side, shown when there is room for them.
    void setButtonIcon(const QIcon& icon);
    void setIconSide(int side);
    // The font size the label is drawn at now.
    int fontPixels() const { return fontPixels_; }
    bool showsIcon() const { return !icon().isNull(); }
    // The width the label may take now.
    int labelRoom() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    int roomFor(bool withIcon) const;

    QString look_;
    QIcon icon_;
    int iconSide_ = 20;
    int fontPixels_ = largestFont;
};

}  // namespace brivon
