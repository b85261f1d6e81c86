#pragma once

#include "widgets/FitTextButton.h"

namespace brivon {

// "BLACKOUT" with a closed eye: light and filled while the outputs are black, black and outlined
// otherwise. The label is the same in every language.
class BlackoutButton : public FitTextButton {
    Q_OBJECT

public:
    BlackoutButton(int height, QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return on_; }

private:
    void restyle();

    bool on_ = false;
};

}  // namespace brivon
