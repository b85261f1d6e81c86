/*
 * Declares a section that follows the settings and builds its one switch from them.
 */
#pragma once

#include "SettingsSection.h"

namespace brivon {

// The usage-statistics switch.
class PrivacySection : public SettingsSection {
    Q_OBJECT

public:
    PrivacySection(state::Container& container, QWidget* parent);

protected:
    void build(QVBoxLayout& column) override;
};

}  // namespace brivon
