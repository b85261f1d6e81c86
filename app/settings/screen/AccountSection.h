#pragma once

#include "SettingsSection.h"

namespace brivon {

// The signed-in account and its actions; empty while not signed in.
class AccountSection : public SettingsSection {
    Q_OBJECT

public:
    AccountSection(state::Container& container, QWidget* parent);

protected:
    void build(QVBoxLayout& column) override;

private:
    void signInWithKel();
    void setMarketing(bool marketing);
    void signOut();
    void confirmDelete();
    void openAccountPage(bool deletion);
};

}  // namespace brivon
