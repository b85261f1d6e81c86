#pragma once

#include <QColor>
#include <QPushButton>

#include <functional>
#include <optional>

namespace brivon {

// A large button of the live screen: filled in its active colours while active (the accent with
// black text unless told otherwise), else outlined. Icon and label on one line, the label cut
// with an ellipsis when the button is too narrow. Without an action it is disabled.
class LiveBigButton : public QPushButton {
    Q_OBJECT

public:
    explicit LiveBigButton(QWidget* parent = nullptr);

    void setLabel(const QString& label);
    const QString& label() const { return label_; }
    void setIconName(const QString& name);
    void setAction(std::function<void()> action);
    void setActive(bool active);
    bool isActive() const { return active_; }
    void setActiveColours(QColor background, QColor foreground);
    // Height of the button; a fixed width, or 0 to take the width of its slot.
    void setButtonSize(int height, int fixedWidth = 0);
    void setLabelFont(int pixelSize, bool bold);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    void fitLabel();

    QString label_;
    QString iconName_;
    std::function<void()> action_;
    bool active_ = false;
    QColor activeBackground_;
    QColor activeForeground_;
    int height_ = 56;
    int fixedWidth_ = 0;
    QString fontRule_;
};

}  // namespace brivon
