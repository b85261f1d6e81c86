#pragma once

#include "platform/DisplayInfo.h"
#include "settings/screen/SettingsTile.h"

#include <QWidget>

#include <optional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace brivon {

class AppLocalizations;
class WizardStepIntro;

// Step 1: the screens the host reports and a separate window to choose from, the first output's
// on/off button and a refresh of the screens.
class WizardProjectorStep : public QWidget {
    Q_OBJECT

public:
    explicit WizardProjectorStep(QWidget* parent = nullptr);

    void refresh(const AppLocalizations& l10n, const std::vector<DisplayInfo>& screens, const QString& chosen,
                 bool outputOn);

    // One per screen, then the separate window.
    const std::vector<SettingsTile*>& choices() const { return choices_; }

signals:
    // A display id; empty for a separate window.
    void chosen(const QString& displayId);
    void powerClicked();
    void refreshClicked();

private:
    // What the choice tiles show; they are made again only when it changes.
    struct Shown {
        std::vector<DisplayInfo> screens;
        QString chosen;
        QString language;
        bool operator==(const Shown&) const = default;
    };

    WizardStepIntro* intro_;
    SettingsTile* noDisplay_;
    QVBoxLayout* choiceColumn_;
    std::vector<SettingsTile*> choices_;
    std::optional<Shown> shown_;
    QPushButton* power_;
    QPushButton* refresh_;
};

}  // namespace brivon
