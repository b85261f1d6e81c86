#pragma once

#include "SettingsSection.h"

namespace brivon {

// The devices this one is connected to: outputs projected by stations, peers paired with this
// station and the station this device controls, each with "Disconnect".
class ConnectedDevicesSection : public SettingsSection {
    Q_OBJECT

public:
    ConnectedDevicesSection(state::Container& container, QWidget* parent);

protected:
    void build(QVBoxLayout& column) override;

private:
    void addRow(QVBoxLayout& column, const QString& icon, bool connected, const QString& name, const QString& detail,
                std::function<void()> disconnect);
};

}  // namespace brivon
