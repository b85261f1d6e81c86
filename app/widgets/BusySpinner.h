#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace brivon {

// A turning arc that says something is loading; it turns only while shown.
class BusySpinner : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color MEMBER color_)

public:
    explicit BusySpinner(int diameter = 32, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    int angle_ = 0;
    QColor color_{0x42, 0xC8, 0xF5};
};

}  // namespace brivon
