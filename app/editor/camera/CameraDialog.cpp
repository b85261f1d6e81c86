/*
 * Lists camera devices and links one of them. Changes from the link, the two discoveries and the
 * known stations ask for a rebuild, which throws the rows away and makes them anew from the
 * current state. A Connect press goes through connectTo to dial, with a code prompt in between
 * when no remembered code fits, and ends in finish, which closes the dialog or shows the error.
 * connecting_ is set from dial to finish; it puts a spinner on that device's row and holds off
 * further attempts. Answers come later through the event loop, so those steps check that the
 * dialog is still open.
 */
#include "CameraDialog.h"

#include "widgets/BusySpinner.h"
#include "widgets/DialogButtons.h"
#include "widgets/DialogHome.h"
#include "widgets/ModalDialog.h"
#include "widgets/ElidedLabel.h"
#include "widgets/MenuRows.h"
#include "editor/panels/ProjectorTargets.h"
#include "editor/reference/ReferenceMenu.h"
#include "l10n/AppLocalizations.h"
#include "net/CameraLink.h"
#include "net/CameraPanelNotifier.h"
#include "net/KnownStations.h"
#include "stations/PairingCodeDialog.h"
#include "net/StationDiscovery.h"
#include "net/StationProtocol.h"
#include "state/Container.h"
#include "state/WhenFinished.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace brivon {

namespace {

constexpr int cameraRowIconSize = 22;

QLabel* cameraIcon(QRgb colour, QWidget* parent) {
    return menuRows::iconLabel(brivonIcon(QStringLiteral("videocam"), colour), cameraRowIconSize, parent);
}

QPushButton* cameraTextButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setProperty("variant", QStringLiteral("text"));
    // Push buttons in a dialog are auto-default, so Enter could otherwise press one of them.
    button->setAutoDefault(false);
    return button;
}

// A connect's answer: none once linked, else its error code. An attempt that ended without an
// answer (its link went, or it failed) counts as cancelled rather than leaving the slot with an
// exception.
std::optional<QString> cameraConnectAnswer(const QFuture<std::optional<QString>>& done) {
    // A finished future may hold a value, an exception or nothing at all. The count is zero when
    // it was cancelled; for a stored exception, reading the future can throw, which is caught
    // below.
    try {
        if (done.resultCount() > 0) return done.result();
    } catch (const std::exception& error) {
        qWarning().noquote() << "[camera] conexão com a câmera falhou:" << error.what();
    }
    return station::errors::cancelled;
}

}  // namespace

CameraDialog::CameraDialog(state::Container& container, QWidget* parent)
    : QDialog(parent),
      container_(container),
      link_(container.read(cameraLinkProvider)),
      stations_(container.read(stationDiscoveryProvider)),
      cameras_(container.read(cameraDiscoveryProvider)),
      known_(container.read(knownStationsProvider)) {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->cameraDialogTitle());
    setModal(true);

    rows_ = new QVBoxLayout;
    rows_->setContentsMargins(0, 4, 0, 4);
    // The error label sits outside the rebuilt list, so its text survives when a discovery change
    // replaces the rows.
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("cameraError"));
    error_->setProperty("textStyle", QStringLiteral("error"));
    error_->setWordWrap(true);
    error_->hide();
    done_ = cameraTextButton(l10n->projectorsDone(), this);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(done_);

    QVBoxLayout* column = beginDialogColumn(*this, l10n->cameraDialogTitle(), 10);
    column->addLayout(rows_);
    column->addWidget(error_);
    column->addLayout(actions);
    // contentWidth is the room for the rows, so the margins are added on top: with margins of 24
    // on both sides, 420 becomes 468.
    setFixedWidth(contentWidth + column->contentsMargins().left() + column->contentsMargins().right());

    const auto later = [this] { scheduleRebuild(); };
    // The link also signals for live frames, so the rows are rebuilt only when the linked state or
    // the station name differs from what they show.
    connections_.push_back(connect(link_.get(), &CameraLink::changed, this, [this] {
        if (link_->connected() != shownLinked_ || link_->stationName() != shownStation_) scheduleRebuild();
    }));
    connections_.push_back(connect(stations_.get(), &StationDiscovery::changed, this, later));
    connections_.push_back(connect(cameras_.get(), &StationDiscovery::changed, this, later));
    connections_.push_back(connect(known_.get(), &KnownStations::changed, this, later));
    cameras_->start();
    stations_->start();
    // Loading goes on while the dialog is already usable. A failure is only logged, and a device
    // without a known record then asks for its code.
    state::whenFinished(known_->load(), this, [](QFuture<void> loaded) {
        try {
            loaded.waitForFinished();
        } catch (const std::exception& error) {
            qWarning().noquote() << "[camera] estações conhecidas ilegíveis:" << error.what();
        }
    });
    rebuild();
}

// The connections are cut before the browse is stopped: their lambdas use this dialog, and a
// change signalled by stop() must not reach it while it is being destroyed.
CameraDialog::~CameraDialog() {
    for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
    // Station discovery serves other screens too; only the camera browse ends with the dialog.
    cameras_->stop();
}

// Replies and prompts can finish after the user has closed the dialog but before the object is
// gone; visibility tells the two states apart.
bool CameraDialog::isOpen() const {
    return isVisible();
}

std::vector<FoundStation> CameraDialog::devices() const {
    std::vector<FoundStation> found;
    for (const FoundStation& station : stations_->stations())
        if (station.camera) found.push_back(station);
    for (const FoundStation& device : cameras_->stations()) found.push_back(device);
    return found;
}

// Found by the object name that rebuild() gives the button. The pointer holds only until the next
// rebuild, which deletes the whole list.
QPushButton* CameraDialog::connectButton(const QString& deviceId) const {
    return findChild<QPushButton*>(QStringLiteral("connect:") + deviceId);
}

QPushButton* CameraDialog::disconnectButton() const {
    return findChild<QPushButton*>(QStringLiteral("cameraDisconnect"));
}

QLabel* CameraDialog::searchingLabel() const {
    return findChild<QLabel*>(QStringLiteral("cameraSearching"));
}

// Gathers bursts of changes: three signals before the event loop is back lead to one rebuild, as
// the flag turns the second and third away. The flag is cleared before the rebuild, so a change
// signalled during it schedules another.
void CameraDialog::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuildPending_ = false;
        rebuild();
    });
}

void CameraDialog::rebuild() {
    const auto l10n = AppLocalizations::of(this);
    // The rows' widgets are children of list_, so deleting it removes them, their connections and
    // its place in rows_. The first time it is null, and the delete does nothing.
    delete list_;
    list_ = new QWidget(this);
    auto* column = new QVBoxLayout(list_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const auto addRow = [&](QLabel* icon, const QString& title, const QString& subtitle, QWidget* trailing) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        icon->setParent(list_);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto* text = new QVBoxLayout;
        text->setSpacing(0);
        text->addWidget(new ElidedLabel(title, list_));
        if (!subtitle.isEmpty()) {
            auto* second = new ElidedLabel(subtitle, list_);
            second->setProperty("textStyle", QStringLiteral("secondary"));
            text->addWidget(second);
        }
        // The text takes the spare width, which keeps the trailing button or spinner at the right
        // edge and lets long names elide.
        row->addLayout(text, 1);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
        column->addLayout(row);
    };

    // Recorded as the rows are made, since the link's change handler compares against these two to
    // decide whether the rows are out of date.
    shownLinked_ = link_->connected();
    shownStation_ = link_->stationName();
    if (shownLinked_) {
        QPushButton* off = cameraTextButton(l10n->referenceDisconnectCamera(), list_);
        off->setObjectName(QStringLiteral("cameraDisconnect"));
        connect(off, &QPushButton::clicked, this, [this] { link_->disconnectCamera(); });
        addRow(cameraIcon(ReferenceMenu::connectedColour, list_), l10n->cameraConnected(link_->stationName()), QString(), off);
    }
    const std::vector<FoundStation> found = devices();
    // Depends on the devices alone, so the searching row can stand below the row of a linked
    // camera.
    if (found.empty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new BusySpinner(18, list_), 0, Qt::AlignTop);
        auto* searching = new QLabel(l10n->cameraSearching(), list_);
        searching->setObjectName(QStringLiteral("cameraSearching"));
        searching->setWordWrap(true);
        searching->setProperty("textStyle", QStringLiteral("secondary"));
        row->addWidget(searching, 1);
        column->addLayout(row);
    }
    for (const FoundStation& device : found) {
        QWidget* trailing = nullptr;
        // An empty connecting_ equals no id, so without an attempt running the devices all get
        // their button.
        if (connecting_ == device.id()) {
            trailing = new BusySpinner(18, list_);
        } else {
            QPushButton* button = cameraTextButton(l10n->remoteConnect(), list_);
            button->setObjectName(QStringLiteral("connect:") + device.id());
            // The device is captured by value: `found` ends with this function, and discovery may
            // have dropped the device by the time of the press.
            connect(button, &QPushButton::clicked, this, [this, device] { connectTo(device); });
            trailing = button;
        }
        addRow(cameraIcon(brivonColors::icon, list_), device.name, device.host + u':' + QString::number(device.port),
               trailing);
    }
    rows_->addWidget(list_);
    adjustSize();
}

// Calls `then` with the code, or with none when the prompt was cancelled. If the dialog has closed
// meanwhile, `then` is not called at all, so nothing that must happen in any case may be put
// there.
void CameraDialog::askCode(const FoundStation& device, std::function<void(const std::optional<QString>&)> then) {
    const auto l10n = AppLocalizations::of(this);
    QFuture<std::optional<QString>> asked = promptPairingCode(this, device.name + QStringLiteral(" · ") + l10n->pairingCode(), *l10n);
    state::whenFinished(asked, this, [this, then = std::move(then)](QFuture<std::optional<QString>> done) {
        if (!isOpen()) return;
        then(done.resultCount() ? done.result() : std::nullopt);
    });
}

void CameraDialog::connectTo(const FoundStation& device) {
    // One attempt at a time: the other devices keep their buttons during a connect, but a press on
    // them ends here.
    if (connecting_) return;
    const std::optional<KnownStation> known = known_->find(device);
    // A remembered code goes only to the very host it was remembered at: a station id proves nothing.
    if (known && !known->code.trimmed().isEmpty() && known->host == device.host) {
        dial(device, known->code);
        return;
    }
    askCode(device, [this, device](const std::optional<QString>& code) {
        // Cancelling here needs no finish(): dial has not run, so there is no spinner or
        // connecting_ to undo.
        if (code) dial(device, *code);
    });
}

void CameraDialog::dial(const FoundStation& device, const QString& code) {
    // Set before the rebuild, which reads it to put the spinner in place of this device's button.
    // The old error is hidden first too, so that the dialog is sized without it.
    connecting_ = device.id();
    error_->hide();
    error_->clear();
    rebuild();
    state::whenFinished(link_->connectCamera(device, code.trimmed()), this,
                        [this, device](QFuture<std::optional<QString>> done) {
                            const std::optional<QString> result = cameraConnectAnswer(done);
                            // Success is an empty result, which differs from badCode and so goes
                            // straight to finish, as do the other errors. Only a refused code in
                            // an open dialog goes on to the prompt.
                            if (result != station::errors::badCode || !isOpen()) return finish(result);
                            // One more try with a new code after a refused one.
                            askCode(device, [this, device, result](const std::optional<QString>& code) {
                                // Unlike the first prompt, this one runs with connecting_ set, so
                                // cancelling has to pass through finish to bring the button back.
                                // The refusal is then the error shown.
                                if (!code) return finish(result);
                                // The second answer goes to finish whatever it is, so a code
                                // refused twice is shown as an error and not asked for again.
                                state::whenFinished(link_->connectCamera(device, code->trimmed()), this,
                                                    [this](QFuture<std::optional<QString>> again) { finish(cameraConnectAnswer(again)); });
                            });
                        });
}

void CameraDialog::finish(const std::optional<QString>& result) {
    if (!isOpen()) return;
    // Cleared before the rebuild below, or the device would keep its spinner and connectTo would
    // turn new presses away.
    connecting_.reset();
    if (!result) {
        container_.notifier(cameraPanelProvider).show();
        accept();
        return;
    }
    error_->setText(stationConnectError(*AppLocalizations::of(this), *result));
    // Shown before the rebuild because that ends with adjustSize(), which then makes room for the
    // message.
    error_->show();
    rebuild();
}

void showCameraDialog(QWidget* view, state::Container& container) {
    ModalDialog<CameraDialog> dialog(new CameraDialog(container, DialogHome::of(view)));
    dialog.exec();
}

}  // namespace brivon
