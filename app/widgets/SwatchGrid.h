#pragma once

#include <QRgb>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace brivon {

// Round colour swatches wrapped in rows; the one equal to the current colour has a light ring,
// the others a dark one. A click picks a swatch.
class SwatchGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int diameter = 36;
    static constexpr int gap = 8;

    SwatchGrid(std::vector<QRgb> colours, std::function<void(QRgb)> onPicked, QWidget* parent = nullptr);

    void setCurrent(QRgb argb);
    std::optional<int> ringed() const;
    // The centre of a swatch, for a click.
    QPoint centreOf(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int perRow(int width) const;
    QRect swatchRect(int index) const;

    std::vector<QRgb> colours_;
    std::function<void(QRgb)> onPicked_;
    QRgb current_ = 0;
};

}  // namespace brivon
