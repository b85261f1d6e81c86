#pragma once

#include "model/Duration.h"
#include "state/Subscription.h"

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace brivon {

class AudioInputButton;
class ModulationTile;

namespace state {
class Container;
}

// The audio section of a layer: its modulations as tiles, each with a meter of its envelope (the
// live input's, or the analysed track's at the playhead), "Follow the audio" to add one, and the
// hints about live input. It follows the scene, the live input, the live envelopes, the track
// signals and the playhead, and updates its tiles in place; tiles come and go only with the
// layer's modulations.
class ModulationSection : public QWidget {
    Q_OBJECT

public:
    explicit ModulationSection(state::Container& container, QWidget* parent = nullptr);
    ~ModulationSection() override;

    void setLayerId(const QString& layerId);

    const std::vector<ModulationTile*>& tiles() const { return tiles_; }
    QPushButton* followButton() const { return follow_; }
    QLabel* emptyHint() const { return emptyHint_; }
    QLabel* inputHint() const { return inputHint_; }
    AudioInputButton* inputButton() const { return inputButton_; }

protected:
    bool event(QEvent* event) override;

private:
    void refresh();
    void retranslate();

    state::Container& container_;
    QString layerId_;
    QLabel* heading_;
    AudioInputButton* inputButton_;
    QLabel* emptyHint_;
    QLabel* inputHint_;
    QVBoxLayout* tileColumn_;
    std::vector<ModulationTile*> tiles_;
    QPushButton* follow_;
    Duration shownTime_{-1};
    bool followsFiles_ = false;
    state::Subscription sceneSubscription_;
    state::Subscription inputSubscription_;
    state::Subscription envelopeSubscription_;
    state::Subscription signalsSubscription_;
    state::Subscription playbackSubscription_;
};

}  // namespace brivon
