#pragma once

#include "model/AudioSignals.h"
#include "theme/BrivonColors.h"

#include <QColor>
#include <QWidget>

namespace brivon {

// The level meter of one audio sample: bars for bass, mids, highs and level filled from the bottom
// (a 4 % sliver at silence), then a dot that turns red on the beat.
class AudioMeter : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor trackColor MEMBER trackColor_)
    Q_PROPERTY(QColor fillColor MEMBER fillColor_)
    Q_PROPERTY(QColor beatColor MEMBER beatColor_)

public:
    static constexpr int barWidth = 4;
    static constexpr int barGap = 2;
    static constexpr int dotSize = 8;

    explicit AudioMeter(int barHeight, QWidget* parent = nullptr);

    void setSignals(const AudioSignals& sample);
    const AudioSignals& sample() const { return sample_; }

    // Height fraction of a bar for a band value.
    static double barFraction(double value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int barHeight_;
    AudioSignals sample_;
    QColor trackColor_ = QColor::fromRgba(brivonColors::outline);
    QColor fillColor_ = QColor::fromRgba(brivonColors::primary);
    QColor beatColor_ = QColor::fromRgba(0xFFFF4F64);
};

}  // namespace brivon
