#pragma once

#include "Announcement.h"

#include <QFrame>

#include <functional>

namespace brivon {

// One announcement: its picture (cropped to fill) and its title, body and call to action. Compact,
// it is one row with a 128 × 72 picture and a chevron when it has a link; else a column under a
// 16:9 picture. The whole card opens the link when it has one.
class AnnouncementCard : public QFrame {
    Q_OBJECT

public:
    AnnouncementCard(const Announcement& announcement, bool compact, std::function<void()> open, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return !compact_; }
    int heightForWidth(int width) const override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool compact_;
    bool linked_;
    std::function<void()> open_;
    QWidget* picture_ = nullptr;
    QWidget* text_ = nullptr;
};

}  // namespace brivon
