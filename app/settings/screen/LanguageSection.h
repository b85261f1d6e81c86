#pragma once

#include "SettingsSection.h"

namespace brivon {

// "System language" and the four languages; a choice switches the whole application at once.
class LanguageSection : public SettingsSection {
    Q_OBJECT

public:
    LanguageSection(state::Container& container, QWidget* parent);

protected:
    void build(QVBoxLayout& column) override;
};

}  // namespace brivon
