#pragma once

#include "model/Marker.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace brivon {

// The numbered cues of the live screen, painted row by row: number, name cut with an ellipsis,
// time at the right. The current cue is highlighted, the highlight moving over 200 ms. Without
// cues it shows how to make some.
class LiveCueList : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor accentColor MEMBER accent_)
    Q_PROPERTY(QColor rowColor MEMBER rowColour_)

public:
    static constexpr int rowHeight = 52;
    static constexpr int rowGap = 6;
    static constexpr int highlightMs = 200;

    explicit LiveCueList(QWidget* parent = nullptr);

    // `tapped` gets the tapped cue's index.
    void setCues(std::vector<MarkerPtr> cues, std::optional<std::size_t> current);
    void setTexts(const QString& emptyTitle, const QString& emptyHint);
    void onTapped(std::function<void(std::size_t)> tapped) { tapped_ = std::move(tapped); }

    const std::vector<MarkerPtr>& cues() const { return cues_; }
    std::optional<std::size_t> current() const { return current_; }
    QRect rowRect(std::size_t index) const;
    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int contentHeight(int width) const;

    std::vector<MarkerPtr> cues_;
    std::optional<std::size_t> current_;
    QString emptyTitle_;
    QString emptyHint_;
    std::function<void(std::size_t)> tapped_;
    // The highlight's top edge, moving between rows, and its opacity (fading in from no cue).
    QVariantAnimation* slide_;
    QVariantAnimation* fade_;
    QColor accent_;
    QColor rowColour_;
};

}  // namespace brivon
