#pragma once

#include <QWidget>

#include <memory>

class QSvgRenderer;

namespace brivon {

// A vector picture from a file, drawn `width` logical pixels wide at its own proportions and
// centred in the widget. A file that cannot be read draws nothing.
class SvgPicture : public QWidget {
public:
    SvgPicture(const QString& path, int width, QWidget* parent = nullptr);
    ~SvgPicture() override;

    bool isValid() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QSvgRenderer> renderer_;
    QSize size_;
};

}  // namespace brivon
