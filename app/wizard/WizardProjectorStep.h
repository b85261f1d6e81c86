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

// Step 1: the screens the host reports, a separate window and the station the first output is
// linked to, to choose from; the on/off button of the pattern on the chosen one; a refresh of the
// screens.
class WizardProjectorStep : public QWidget {
    Q_OBJECT

public:
    // The station the first output is linked to.
    struct Station {
        QString name;
        bool connected = false;
        // Connected, but nothing heard from it for a while.
        bool silent = false;
        bool operator==(const Station&) const = default;
    };
    struct View {
        std::vector<DisplayInfo> screens;
        std::optional<Station> station;
        // The chosen display id (empty: a separate window), unless the station is chosen.
        QString chosen;
        bool stationChosen = false;
        // The chosen output shows the test pattern.
        bool projecting = false;
    };

    explicit WizardProjectorStep(QWidget* parent = nullptr);

    void refresh(const AppLocalizations& l10n, const View& view);

    // One per screen, then the separate window, then the station.
    const std::vector<SettingsTile*>& choices() const { return choices_; }
    // The index of the chosen one among them.
    int tickedIndex() const { return ticked_; }
    QPushButton* powerButton() const { return power_; }

signals:
    // A display id; empty for a separate window.
    void chosen(const QString& displayId);
    void stationChosen();
    void powerClicked();
    void refreshClicked();

private:
    // What the choice tiles show; they are made again only when it changes.
    struct Shown {
        std::vector<DisplayInfo> screens;
        std::optional<Station> station;
        QString chosen;
        bool stationChosen = false;
        QString language;
        bool operator==(const Shown&) const = default;
    };

    WizardStepIntro* intro_;
    SettingsTile* noDisplay_;
    QVBoxLayout* choiceColumn_;
    std::vector<SettingsTile*> choices_;
    int ticked_ = -1;
    std::optional<Shown> shown_;
    QPushButton* power_;
    QPushButton* refresh_;
};

}  // namespace brivon
