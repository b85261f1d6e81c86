#pragma once

#include "SettingsSection.h"

namespace brivon {

// "OSC": the receive switch with the receiver's state, the port, the last message and the list
// of addresses.
class OscSection : public SettingsSection {
    Q_OBJECT

public:
    OscSection(state::Container& container, QWidget* parent);

protected:
    void build(QVBoxLayout& column) override;

private:
    void askPort();

    bool addressesOpen_ = false;
};

}  // namespace brivon
