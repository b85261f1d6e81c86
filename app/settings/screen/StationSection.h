#pragma once

#include "SettingsSection.h"

namespace brivon {

// "Be a Station" with the server's state, and while it runs its pairing code ("New code"), the
// day's wrong codes and its addresses.
class StationSection : public SettingsSection {
    Q_OBJECT

public:
    StationSection(state::Container& container, QWidget* parent);

protected:
    void build(QVBoxLayout& column) override;

private:
    void renewCode();
};

// Restarts a running station server under the current device name with `code`.
void restartStation(state::Container& container, const QString& code);

}  // namespace brivon
