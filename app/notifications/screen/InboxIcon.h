#pragma once

#include <QColor>
#include <QWidget>

namespace brivon {

// A bell with the unread count as a badge: the number from 1 to 99, "99+" from 100, no badge at
// 0 or below. Filled while the count is above 0, outlined otherwise.
class InboxIcon : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor bellColor MEMBER bellColor_)
    Q_PROPERTY(QColor badgeColor MEMBER badgeColor_)

public:
    // A size of 0 is the style's small icon size.
    explicit InboxIcon(int count = 0, int size = 0, QWidget* parent = nullptr);

    int count() const { return count_; }
    void setCount(int count);
    // Empty when no badge shows.
    static QString badgeText(int count);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int iconSize() const;

    int count_;
    int size_;
    QColor bellColor_;
    QColor badgeColor_;
};

}  // namespace brivon
