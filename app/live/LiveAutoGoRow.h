#pragma once

#include "state/Subscription.h"

#include <QWidget>

class QComboBox;
class QLabel;

namespace brivon {

class AudioInputButton;

namespace state {
class Container;
}

// The automatic GO's row: the audio input button with its meter, the tempo while the input hears
// one, and the choice of every how many beats GO fires (Off, 4, 8, 16, 32).
class LiveAutoGoRow : public QWidget {
    Q_OBJECT

public:
    LiveAutoGoRow(state::Container& container, QWidget* parent = nullptr);

    // Shows the scene's beat count, "Off" when it is none of the choices.
    void setBeats(int beats);
    void refreshTexts();
    void refreshTempo();

    QComboBox* beatsBox() const { return beats_; }
    QLabel* tempoLabel() const { return tempo_; }
    AudioInputButton* inputButton() const { return input_; }

private:
    void choose(int index);

    state::Container& container_;
    AudioInputButton* input_;
    QLabel* tempo_;
    QLabel* caption_;
    QComboBox* beats_;
    state::Subscription inputSubscription_;
};

}  // namespace brivon
