/*
 * Lets the user send each output of the scene to a separate window, a display or a network
 * station, with one row per output. Display, network, discovery, scene and settings changes all go
 * through scheduleRebuild(), and rebuild() derives the rows from those sources plus the dialog's
 * own record of choices, errors and pending connections. Row signals come back to open(), close()
 * and remove(), which act on the services and leave the redraw to a later rebuild. Opening on a
 * station runs through a StationOpenAttempt, whose signals update the pending and error entries.
 */
#include "ProjectorsDialog.h"

#include "ProjectorRow.h"
#include "StationOpenAttempt.h"
#include "show/SceneNotifier.h"
#include "l10n/AppLocalizations.h"
#include "net/KnownStations.h"
#include "net/NetOutputs.h"
#include "stations/PairingCodeDialog.h"
#include "net/StationDiscovery.h"
#include "platform/DisplayProvider.h"
#include "settings/SettingsNotifier.h"
#include "state/Container.h"
#include "state/WhenFinished.h"
#include "theme/BrivonIcons.h"
#include "widgets/DialogHome.h"
#include "widgets/ModalDialog.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace brivon {

namespace {

constexpr QRgb amber = 0xFFFFC857;

QLabel* greyText(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setProperty("textStyle", QStringLiteral("secondary"));
    return label;
}

// The host's errors are not the dialog's to show.
void ignoreFailure(const QFuture<void>& future, QObject* context, const char* what) {
    state::whenFinished(future, context, [what](QFuture<void> done) {
        try {
            // The future has already finished here, so this does not block; it is called because
            // it rethrows the exception stored in the future, which then ends up in the debug log.
            done.waitForFinished();
        } catch (const std::exception& error) {
            qDebug().noquote() << "[display]" << what << error.what();
        }
    });
}

}  // namespace

ProjectorsDialog::ProjectorsDialog(state::Container& container, QWidget* parent)
    : QDialog(parent),
      container_(container),
      display_(container.read(displayProvider)),
      netOutputs_(container.read(netOutputsProvider)),
      discovery_(container.read(stationDiscoveryProvider)),
      known_(container.read(knownStationsProvider)) {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->projectorsTitle());
    setModal(true);

    auto* title = new QLabel(l10n->projectorsTitle(), this);
    title->setProperty("textStyle", QStringLiteral("titleLarge"));
    displaysText_ = greyText(this);
    stationsHint_ = greyText(this);
    stationsHint_->setText(l10n->projectorsStationsHint());

    mirrorWarning_ = new QWidget(this);
    // The name lets the style sheet below match this one widget; without the selector its labels
    // and button would take the background and border too.
    mirrorWarning_->setObjectName(QStringLiteral("mirrorWarning"));
    mirrorWarning_->setAttribute(Qt::WA_StyledBackground);
    mirrorWarning_->setStyleSheet(
        QStringLiteral("#mirrorWarning { background-color: #33291A; border: 1px solid #6B5320; border-radius: 12px; }"));
    auto* info = new QLabel(mirrorWarning_);
    info->setPixmap(brivonIcon(QStringLiteral("info"), amber).pixmap(QSize(20, 20), devicePixelRatioF()));
    info->setFixedSize(20, 20);
    mirrorText_ = new QLabel(l10n->projectorsMirrorWarning(), mirrorWarning_);
    mirrorText_->setWordWrap(true);
    // name() gives "#ffc857" without the alpha byte, which loses nothing because amber is opaque.
    mirrorText_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(QColor::fromRgba(amber).name()));
    turnOff_ = new QPushButton(l10n->projectorsTurnOff(), mirrorWarning_);
    turnOff_->setProperty("variant", QStringLiteral("text"));
    // Push buttons in a QDialog are auto-default, so without this the Enter key could press one of
    // them; the other two buttons of the dialog are set the same way.
    turnOff_->setAutoDefault(false);
    // The click only changes the setting. The warning disappears in the rebuild that the settings
    // subscription schedules.
    connect(turnOff_, &QPushButton::clicked, this, [this] {
        try {
            container_.notifier(settingsProvider).setWirelessMirror(false);
        } catch (const PreferenceStoreError&) {
            // Off for this run all the same; the store logs the failure.
        }
    });
    auto* warningRow = new QHBoxLayout(mirrorWarning_);
    warningRow->setContentsMargins(12, 8, 8, 8);
    warningRow->setSpacing(10);
    warningRow->addWidget(info, 0, Qt::AlignTop);
    warningRow->addWidget(mirrorText_, 1);
    warningRow->addWidget(turnOff_, 0, Qt::AlignVCenter);

    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setContentsMargins(0, 4, 0, 4);
    rowsLayout_->setSpacing(4);

    refresh_ = new QPushButton(l10n->projectorsRefresh(), this);
    refresh_->setProperty("variant", QStringLiteral("text"));
    refresh_->setAutoDefault(false);
    done_ = new QPushButton(l10n->projectorsDone(), this);
    done_->setProperty("variant", QStringLiteral("text"));
    done_->setAutoDefault(false);
    connect(refresh_, &QPushButton::clicked, this,
            [this] { ignoreFailure(display_->refreshDisplays(), this, "lista de telas ilegível:"); });
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(refresh_);
    actions->addWidget(done_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(10);
    column->addWidget(title);
    column->addWidget(displaysText_);
    column->addWidget(stationsHint_);
    column->addWidget(mirrorWarning_);
    column->addLayout(rowsLayout_);
    column->addLayout(actions);
    // The margins come on top of the content width: 480 + 24 + 24 = 528 pixels. With the width
    // fixed, adjustSize() in rebuild() changes only the height.
    setFixedWidth(contentWidth + column->contentsMargins().left() + column->contentsMargins().right());

    const auto later = [this] { scheduleRebuild(); };
    connections_.push_back(connect(display_.get(), &DisplayChannel::changed, this, later));
    connections_.push_back(connect(netOutputs_.get(), &NetOutputs::changed, this, later));
    connections_.push_back(connect(discovery_.get(), &StationDiscovery::changed, this, later));
    connections_.push_back(connect(known_.get(), &KnownStations::changed, this, later));
    sceneSubscription_ = container_.listen(sceneProvider, [this](const ScenePtr&) { scheduleRebuild(); });
    settingsSubscription_ = container_.listen(settingsProvider, [this](const AppSettings&) { scheduleRebuild(); });

    // The listeners are in place before these loads begin, so whatever they change schedules a
    // rebuild. The direct rebuild() at the end fills the dialog with what is known already,
    // without waiting for any of them.
    ignoreFailure(display_->refreshDisplays(), this, "lista de telas ilegível:");
    discovery_->start();
    ignoreFailure(netOutputs_->loadKnown(), this, "estações conhecidas ilegíveis:");
    rebuild();
}

ProjectorsDialog::~ProjectorsDialog() {
    // The services are held by shared pointers and can outlive the dialog, so their signals are
    // cut off before the members they would reach are destroyed.
    for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
}

ProjectorRow* ProjectorsDialog::row(const QString& outputId) const {
    const auto found = rows_.find(outputId);
    return found == rows_.end() ? nullptr : found->second;
}

// Merges a burst of changes into one rebuild on the next pass of the event loop. The delay also
// means that a row's signal handler has returned before rebuild() may discard that row.
void ProjectorsDialog::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuild() runs, so a change signalled during the rebuild, such as one
        // from the known stations it refreshes, schedules another pass instead of being lost.
        rebuildPending_ = false;
        rebuild();
    });
}

// Gathers the stations from discovery, the remembered list and the current links at the moment of
// the call; rebuild() and open() each ask for a new list.
std::vector<ProjectorStation> ProjectorsDialog::stations() const {
    std::vector<FoundStation> linked;
    for (const OutputDefPtr& output : container_.read(sceneProvider)->outputs)
        if (const std::optional<FoundStation> station = netOutputs_->stationOf(output->id)) linked.push_back(*station);
    return projectorStations(discovery_->stations(), netOutputs_->known(), linked);
}

// Relies on the targets_ entry rebuild() stored for this output; with no entry nothing counts as
// offered and the result is "". A value is returned only if the menu offers it: if "net:a" was
// chosen but station a has left the list, the linked station is tried next, then the separate
// window. The choice itself stays in chosen_, so it applies again once its target returns.
QString ProjectorsDialog::shownTarget(const QString& outputId) const {
    const std::vector<ProjectorTarget> targets = targets_.value(outputId);
    const auto offered = [&](const QString& value) {
        return std::any_of(targets.begin(), targets.end(), [&](const ProjectorTarget& t) { return t.value == value; });
    };
    if (const auto chosen = chosen_.constFind(outputId); chosen != chosen_.constEnd() && offered(*chosen)) return *chosen;
    if (const std::optional<FoundStation> linked = netOutputs_->stationOf(outputId))
        if (offered(netTargetPrefix + linked->id())) return netTargetPrefix + linked->id();
    return QString();
}

void ProjectorsDialog::rebuild() {
    const auto l10n = AppLocalizations::of(this);
    // Remembered stations take the names discovery sees now at their hosts; once per change of
    // that, since two stations announcing one id on a host would otherwise rename it for ever.
    if (const std::vector<FoundStation> seen = discovery_->stations(); seen != refreshedFrom_) {
        refreshedFrom_ = seen;
        for (const FoundStation& found : seen) known_->refresh(found);
    }

    const std::vector<DisplayInfo>& displays = display_->screens();
    displaysText_->setText(displays.empty() ? l10n->projectorsNoDisplay() : l10n->projectorsChoose());
    mirrorWarning_->setVisible(container_.read(settingsProvider).wirelessMirror);

    const ScenePtr scene = container_.read(sceneProvider);
    const std::vector<ProjectorStation> list = stations();
    QSet<QString> connectedKeys;
    QSet<QString> silentKeys;
    // The keys belong to stations, not outputs. If two outputs are connected to one station and
    // only one of them is silent, the station's key is in both sets, and every row's menu gets
    // that same answer.
    for (const OutputDefPtr& output : scene->outputs)
        if (netOutputs_->isConnected(output->id))
            if (const std::optional<FoundStation> station = netOutputs_->stationOf(output->id)) {
                connectedKeys.insert(station->id());
                if (netOutputs_->isSilent(output->id)) silentKeys.insert(station->id());
            }
    const std::vector<ProjectorTarget> targets = projectorTargets(*l10n, displays, list, connectedKeys, silentKeys);
    const DisplayChannel::Connected connected = display_->connected();

    // Rows in output order; rows of outputs that are gone go.
    std::map<QString, ProjectorRow*> kept;
    for (const OutputDefPtr& output : scene->outputs) {
        ProjectorRow* existing = row(output->id);
        if (!existing) {
            existing = new ProjectorRow(output->id, this);
            // A copy for the handlers below: they live as long as the row, while `output` refers
            // to an entry of the scene being read in this pass.
            const QString id = output->id;
            connect(existing, &ProjectorRow::targetChosen, this, [this, id](const QString& value) {
                chosen_.insert(id, value);
                scheduleRebuild();
            });
            connect(existing, &ProjectorRow::openPressed, this, [this, id] { open(id); });
            connect(existing, &ProjectorRow::closePressed, this, [this, id] { close(id); });
            connect(existing, &ProjectorRow::removePressed, this, [this, id] { remove(id); });
        }
        // Taking each row out and appending it again, in scene order, leaves the layout in that
        // order after the loop, for reordered outputs as well as new ones.
        rowsLayout_->removeWidget(existing);
        rowsLayout_->addWidget(existing);
        kept.emplace(output->id, existing);
    }
    for (const auto& [id, gone] : rows_)
        if (!kept.contains(id)) {
            rowsLayout_->removeWidget(gone);
            // deleteLater() keeps the row alive until the event loop gets to it, so it is hidden
            // now to vanish at once.
            gone->hide();
            gone->deleteLater();
        }
    // From here rows_ has an entry for each output of the scene, which the at() call in the next
    // loop depends on.
    rows_ = std::move(kept);

    for (const OutputDefPtr& output : scene->outputs) {
        const QString& id = output->id;
        // Must come before the state is built, because shownTarget(id) looks the targets up here.
        targets_.insert(id, targets);
        // The scene keeps at least one output through this dialog: with two outputs both rows are
        // removable, with one it is not.
        ProjectorRowState state{.name = output->name,
                                .connected = display_->isOutputConnected(id),
                                .targets = targets,
                                .shown = shownTarget(id),
                                .removable = scene->outputs.size() > 1};
        using Status = ProjectorRowState::Status;
        // The order of these cases is their precedence: a connected output is reported as silent
        // or connected even if an attempt is pending or an error is stored, and a pending attempt
        // hides an older error. When none applies, the status keeps the default of
        // ProjectorRowState.
        if (state.connected && netOutputs_->isSilent(id)) {
            // The link stays open; the row only stops claiming that the station shows the output.
            state.status = Status::error;
            state.statusText = l10n->projectorsNotAnswering();
        } else if (state.connected) {
            // Null when the display channel holds no details for this output; the text then falls
            // back to the output's own name.
            const ExternalDisplayInfo* info = connected.find(id);
            state.status = Status::connected;
            state.statusText = l10n->connectedTo(info ? info->toString() : output->name);
        } else if (connecting_.contains(id)) {
            state.status = Status::connecting;
            state.statusText = l10n->projectorsConnecting();
        } else if (errors_.contains(id)) {
            state.status = Status::error;
            state.statusText = errors_.value(id);
        }
        rows_.at(id)->setRowState(state);
    }
    adjustSize();
}

void ProjectorsDialog::open(const QString& outputId) {
    // What the menu shows is what opens: a linked station too when nothing was chosen here.
    const QString target = shownTarget(outputId);
    if (target.startsWith(netTargetPrefix)) {
        // Cuts the four characters of the prefix, so "net:abc" gives the key "abc".
        const QString key = target.mid(netTargetPrefix.size());
        const std::vector<ProjectorStation> list = stations();
        const auto entry =
            std::find_if(list.begin(), list.end(), [&](const ProjectorStation& s) { return s.station.id() == key; });
        // The list is newer than the menu, so the station may have dropped out in between; then
        // nothing is opened. The return keeps a station value from being passed on as a display
        // id.
        if (entry != list.end()) openOnStation(outputId, entry->station);
        return;
    }
    // An empty target becomes nullopt, which asks for a separate window; any other value left at
    // this point is a display id.
    ignoreFailure(display_->openOutput(outputId, target.isEmpty() ? std::nullopt : std::optional<QString>(target)), this,
                  "saída não abriu:");
}

void ProjectorsDialog::close(const QString& outputId) {
    // An output with a network connection is closed through NetOutputs, any other through the
    // display channel, whose failure is only logged.
    if (netOutputs_->isConnected(outputId))
        netOutputs_->close(outputId);
    else
        ignoreFailure(display_->closeOutput(outputId), this, "saída não fechou:");
}

void ProjectorsDialog::remove(const QString& outputId) {
    // The link is closed while the output is still part of the scene. Removing the output comes
    // last; the scene subscription then schedules the rebuild that drops its row.
    if (netOutputs_->isConnected(outputId)) netOutputs_->close(outputId);
    chosen_.remove(outputId);
    errors_.remove(outputId);
    container_.notifier(sceneProvider).removeOutput(outputId);
}

// Starts the attempt and returns without a result; what happens next reaches the row through the
// two signals connected below. The attempt is a child of the dialog and so cannot outlive it.
void ProjectorsDialog::openOnStation(const QString& outputId, const FoundStation& station) {
    // Turns null when the dialog is destroyed, so the shown callback can answer false instead of
    // touching a dead object.
    const QPointer<ProjectorsDialog> self(this);
    auto* attempt = new StationOpenAttempt(
        {.outputs = netOutputs_,
         .discovered = [discovery = discovery_] { return discovery->stations(); },
         .askCode =
             [self](const FoundStation& asked) {
                 const auto l10n = AppLocalizations::of(self);
                 return promptPairingCode(self, asked.name + QStringLiteral(" · ") + l10n->pairingCode(), *l10n);
             },
         .shown = [self] { return self && self->isVisible(); }},
        outputId, station, this);
    // Both signals are connected before start(), so one emitted during that call is not missed. A
    // new attempt clears the error of the previous one.
    connect(attempt, &StationOpenAttempt::connecting, this, [this, outputId] {
        connecting_.insert(outputId);
        errors_.remove(outputId);
        scheduleRebuild();
    });
    // A result with a value is an error code, stored as translated text for the row. Without a
    // value no error is recorded, and the row shows whatever the services report.
    connect(attempt, &StationOpenAttempt::finished, this, [this, outputId](const std::optional<QString>& result) {
        connecting_.remove(outputId);
        if (result)
            errors_.insert(outputId, stationConnectError(*AppLocalizations::of(this), *result));
        scheduleRebuild();
    });
    attempt->start();
}

void showProjectorsDialog(QWidget* view, state::Container& container) {
    // The parent is the widget DialogHome finds for the view rather than the view itself.
    ModalDialog<ProjectorsDialog> dialog(new ProjectorsDialog(container, DialogHome::of(view)));
    dialog.exec();
}

}  // namespace brivon
