#pragma once

#include <QAbstractButton>
#include <QColor>

namespace brivon {

// A category chip of the effect library: its text, a star in front for a featured category, the
// small "New" label after it for a new one; outlined, filled while selected.
class LibraryChip : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor accent MEMBER accent_)

public:
    LibraryChip(const QString& text, bool featured, const QString& newBadge, QWidget* parent = nullptr);

    bool isFeatured() const { return featured_; }
    // The badge's text; empty without one.
    const QString& badge() const { return badge_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont badgeFont() const;

    bool featured_;
    QString badge_;
    QColor accent_;
};

}  // namespace brivon
