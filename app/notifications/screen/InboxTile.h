#pragma once

#include "notifications/InboxItem.h"

#include <QColor>
#include <QPoint>
#include <QWidget>

#include <optional>

class QLabel;

namespace brivon {

class NotificationPictures;

// One row of the inbox: the picture or a bell, the title and the body's first lines, the date
// and a link mark. A click opens it; dragged from right to left past a third of its width, or
// Delete while it has the focus, it asks to be deleted.
class InboxTile : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor swipeColor MEMBER swipeColor_)

public:
    InboxTile(const InboxItem& item, NotificationPictures& pictures, const QLocale& locale, QWidget* parent = nullptr);

    const QString& itemId() const { return id_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void opened(const QString& id);
    void deleteRequested(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* leading(const InboxItem& item, NotificationPictures& pictures);
    void slide(int offset);

    QString id_;
    QWidget* content_;
    std::optional<QPoint> pressedAt_;
    bool dragging_ = false;
    int offset_ = 0;
    QColor swipeColor_;
};

}  // namespace brivon
