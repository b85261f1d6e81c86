#pragma once

#include "theme/BrivonColors.h"

#include <QColor>
#include <QWidget>

namespace brivon {

// A thin bar filled from the left to a fraction (0..1) of its width.
class LevelBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor fillColor MEMBER fillColor_)
    Q_PROPERTY(QColor trackColor MEMBER trackColor_)

public:
    explicit LevelBar(int height, QWidget* parent = nullptr);

    // Taken within 0..1; not a number shows empty.
    void setLevel(double level);
    double level() const { return level_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double level_ = 0;
    QColor fillColor_ = QColor::fromRgba(brivonColors::primary);
    QColor trackColor_ = QColor::fromRgba(brivonColors::outline);
};

}  // namespace brivon
