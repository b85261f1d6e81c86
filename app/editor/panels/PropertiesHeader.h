#pragma once

#include <QWidget>

class QLabel;

namespace brivon {

class AppLocalizations;
struct LayerShown;

// The title row: "Properties", and at its right the red recording mark while keyframes are
// recorded, else the amber diamond of a layer that has keyframes.
class PropertiesHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr unsigned recordingRed = 0xFFFF4F64;

    explicit PropertiesHeader(QWidget* parent = nullptr);

    void show(const LayerShown& shown);
    void retranslate(const AppLocalizations& l10n);

    QWidget* recordingMark() const { return recording_; }
    QLabel* animatedMark() const { return animated_; }

private:
    QLabel* title_;
    QWidget* recording_;
    QLabel* recordingText_;
    QLabel* animated_;
};

}  // namespace brivon
