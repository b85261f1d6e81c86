#pragma once

#include "model/AnimProp.h"
#include "model/AudioTrack.h"
#include "model/Modulation.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace brivon {

class LevelBar;
class MsSlider;
class RangeSlider;
class ToggleSwitch;

// One audio modulation of a layer: its switch, band, property, what it follows, mode, range,
// a meter of its envelope and its smoothing. Changes leave through one callback, marked as a drag
// for the range and smoothing sliders so that a drag is one undo step. Shown values update in
// place; the lists are rebuilt only when what they offer changes.
class ModulationTile : public QFrame {
    Q_OBJECT

public:
    using Changed = std::function<void(const Modulation& modulation, bool drag)>;

    static constexpr QRgb amber = 0xFFF2C14E;

    ModulationTile(Changed onChanged, std::function<void()> onRemove, QWidget* parent = nullptr);

    // The modulation, the properties the layer offers and the scene's audio tracks.
    void show(const Modulation& modulation, const std::vector<AnimProp>& props, const std::vector<AudioTrackPtr>& tracks);
    // The envelope (0..1) and the warning line, empty for none.
    void showMeter(double envelope, const QString& warning);

    const Modulation& modulation() const { return *modulation_; }
    double meterValue() const;
    QString warning() const;
    QString rangeText() const;

    ToggleSwitch* enabledSwitch() const { return enabled_; }
    QComboBox* sourceBox() const { return source_; }
    QComboBox* propBox() const { return prop_; }
    QComboBox* followBox() const { return follow_; }
    QPushButton* modeButton(ModulationMode mode) const;
    QToolButton* removeButton() const { return remove_; }
    RangeSlider* rangeSlider() const { return range_; }
    MsSlider* attackSlider() const { return attack_; }
    MsSlider* releaseSlider() const { return release_; }
    QToolButton* smoothingButton() const { return smoothing_; }

protected:
    bool event(QEvent* event) override;

private:
    void retranslate();
    void report(const Modulation& modulation, bool drag = false);
    void fillProps(const std::vector<AnimProp>& offered);
    void fillTracks(const std::vector<AudioTrackPtr>& tracks);

    Changed onChanged_;
    std::optional<Modulation> modulation_;
    // What the lists were last filled with.
    std::vector<AnimProp> listedProps_;
    std::vector<std::pair<QString, QString>> listedTracks_;
    std::vector<AudioTrackPtr> tracks_;
    ToggleSwitch* enabled_;
    QComboBox* source_;
    QComboBox* prop_;
    QToolButton* remove_;
    QLabel* followLabel_;
    QComboBox* follow_;
    QLabel* warning_;
    QButtonGroup* mode_;
    QLabel* rangeLabel_;
    QLabel* rangeValue_;
    RangeSlider* range_;
    LevelBar* meter_;
    QToolButton* smoothing_;
    QWidget* smoothingRows_;
    MsSlider* attack_;
    MsSlider* release_;
};

}  // namespace brivon
