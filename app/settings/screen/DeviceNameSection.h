#pragma once

#include "SettingsSection.h"

namespace brivon {

// The local network block's header and this device's name on the network.
class DeviceNameSection : public SettingsSection {
    Q_OBJECT

public:
    DeviceNameSection(state::Container& container, QWidget* parent);

    // Takes a new name; a blank one changes nothing. A running station restarts under it with the
    // same pairing code.
    void rename(const std::optional<QString>& answer);

protected:
    void build(QVBoxLayout& column) override;

private:
    void askName();
};

}  // namespace brivon
