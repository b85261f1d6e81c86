#pragma once

#include "ProjectorTargets.h"
#include "state/Subscription.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace brivon {

class DisplayChannel;
class KnownStations;
class NetOutputs;
class ProjectorRow;
class StationDiscovery;

namespace state {
class Container;
}

// Where each output of the project is shown: a separate window, a display of the host, or a
// station on the local network. Each output's row opens and closes it there and tells how it
// went. Starts station discovery, which keeps running after the dialog closes.
class ProjectorsDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int contentWidth = 480;

    ProjectorsDialog(state::Container& container, QWidget* parent);
    ~ProjectorsDialog() override;

    // The row of an output; null when the scene has no such output.
    ProjectorRow* row(const QString& outputId) const;
    QLabel* displaysText() const { return displaysText_; }
    QWidget* mirrorWarning() const { return mirrorWarning_; }
    QPushButton* turnOffButton() const { return turnOff_; }
    QPushButton* refreshButton() const { return refresh_; }
    QPushButton* doneButton() const { return done_; }

    // The target the output's menu shows: the one chosen here, else the station the output is
    // linked to, else a separate window.
    QString shownTarget(const QString& outputId) const;
    // Opens the output where its menu points.
    void open(const QString& outputId);
    void close(const QString& outputId);
    void remove(const QString& outputId);

private:
    void scheduleRebuild();
    void rebuild();
    std::vector<ProjectorStation> stations() const;
    void openOnStation(const QString& outputId, const FoundStation& station);

    state::Container& container_;
    std::shared_ptr<DisplayChannel> display_;
    std::shared_ptr<NetOutputs> netOutputs_;
    std::shared_ptr<StationDiscovery> discovery_;
    std::shared_ptr<KnownStations> known_;
    QHash<QString, QString> chosen_;
    QHash<QString, QString> errors_;
    QSet<QString> connecting_;
    // Each row's targets as last built, for what its menu shows.
    QHash<QString, std::vector<ProjectorTarget>> targets_;
    // The discovered stations the remembered ones were last refreshed from.
    std::vector<FoundStation> refreshedFrom_;

    QLabel* displaysText_;
    QLabel* stationsHint_;
    QWidget* mirrorWarning_;
    QLabel* mirrorText_;
    QPushButton* turnOff_;
    QVBoxLayout* rowsLayout_;
    std::map<QString, ProjectorRow*> rows_;
    QPushButton* refresh_;
    QPushButton* done_;
    bool rebuildPending_ = false;
    std::vector<QMetaObject::Connection> connections_;
    state::Subscription sceneSubscription_;
    state::Subscription settingsSubscription_;
};

// Shows the dialog modal over the view's page and returns once it is closed; it outlives the view.
void showProjectorsDialog(QWidget* view, state::Container& container);

}  // namespace brivon
