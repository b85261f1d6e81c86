#pragma once

#include <QLabel>
#include <QString>

namespace brivon {

// Plain text wrapped to at most `lines` lines, the last cut with an ellipsis.
class ClampedLabel : public QLabel {
    Q_OBJECT

public:
    ClampedLabel(const QString& text, int lines, QWidget* parent = nullptr);

    const QString& fullText() const { return full_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString clamped(int width) const;

    QString full_;
    int lines_;
};

}  // namespace brivon
