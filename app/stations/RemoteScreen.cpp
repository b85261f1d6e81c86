/*
 * Shows a page with two stacked views, one for choosing a station and one for the station
 * connected to, and picks between them by the client's status. Changes in the client, the
 * discovery, the known stations and the remote session all lead to rebuild(), which refreshes the
 * view from their current state instead of tracking differences. A connect runs from connectTo()
 * through the client's future to checkSettled(), which polls the status and remembers the station
 * only once it is connected. The widgets have to be built before the listeners are registered,
 * because the listeners write to them.
 */
#include "RemoteScreen.h"

#include "net/CounterNotifier.h"
#include "EditorPageFactory.h"
#include "net/KnownStations.h"
#include "net/RemoteSession.h"
#include "RemoteStationRows.h"
#include "net/StationClient.h"
#include "net/StationDiscovery.h"
#include "analytics/Analytics.h"
#include "editor/panels/ProjectorTargets.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "render/OutputView.h"
#include "render/RenderContext.h"
#include "settings/SettingsNotifier.h"
#include "shell/Navigator.h"
#include "state/Container.h"
#include "state/WhenFinished.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace brivon {

namespace {

constexpr int remoteNoticeMs = 4000;
// At this interval a connect that stays unsettled is looked at about 160 times before the 8000 ms
// of connectSettle run out.
constexpr std::chrono::milliseconds settlePoll{50};

QProgressBar* smallSpinner(QWidget* parent) {
    auto* spinner = new QProgressBar(parent);
    // An empty range (0 to 0) turns a QProgressBar into a busy indicator that runs without a
    // value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 6);
    return spinner;
}

}  // namespace

void RemoteScreen::open(state::Container& container) {
    const auto navigator = container.read(navigatorKeyProvider);
    // Checked before the page is created, so that no page without an owner is left behind when
    // there is nowhere to push it.
    if (!navigator->currentContext()) return;
    auto* screen = new RemoteScreen(container);
    // The time on this page counts for the remote area.
    static_cast<void>(container.read(analyticsProvider)->screen<void>(QStringLiteral("remote"), [&] {
        return navigator->push(screen);
    }));
}

RemoteScreen::RemoteScreen(state::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("remoteScreen"));
    setProperty("page", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    views_ = new QStackedWidget(this);
    auto* disconnected = new QWidget;
    auto* connected = new QWidget;
    buildDisconnected(disconnected);
    // Has to come after buildDisconnected(): the connected view's back button is wired to back_,
    // which is created there and holds no valid pointer before.
    buildConnected(connected);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(disconnected);
    // The page's background shows through the scrolled view.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The order fixes the indexes rebuild() uses: 0 is the disconnected view, 1 the connected one.
    views_->addWidget(scroll);
    views_->addWidget(connected);
    layout->addWidget(views_, 1);

    notice_ = styledLabel("bodyMedium", this);
    notice_->setObjectName(QStringLiteral("remoteNotice"));
    notice_->setProperty("snackBar", true);
    notice_->hide();
    layout->addWidget(notice_);
    noticeTimer_.setSingleShot(true);
    noticeTimer_.setInterval(remoteNoticeMs);
    connect(&noticeTimer_, &QTimer::timeout, notice_, &QWidget::hide);

    const auto client = container_.read(stationClientProvider);
    const auto discovery = container_.read(stationDiscoveryProvider);
    const auto known = container_.read(knownStationsProvider);
    // These three objects come from the container and can outlive the page. Naming this page as
    // the receiver ends the connections when it is destroyed.
    connect(client.get(), &StationClient::changed, this, &RemoteScreen::rebuild);
    connect(discovery.get(), &StationDiscovery::changed, this, &RemoteScreen::rebuild);
    connect(known.get(), &KnownStations::changed, this, &RemoteScreen::rebuild);
    settle_.setInterval(settlePoll);
    connect(&settle_, &QTimer::timeout, this, &RemoteScreen::checkSettled);
    // Loading and discovery start only after the changed signals are connected, so what they
    // report reaches rebuild(). Nothing here waits for the load to finish.
    static_cast<void>(known->load());
    discovery->start();

    // The callbacks capture this page, so the subscriptions are kept as members: they close while
    // the page is being destroyed and no callback reaches it afterwards.
    session_ = container_.listen(remoteSessionProvider, [this](const auto&) { rebuild(); });
    openRequests_ = container_.listen(remoteOpenRequestProvider, [this](int) { openEditor(); });
    closedRequests_ = container_.listen(remoteClosedProvider, [this](int) { stationClosedProject(); });
    l10n_ = container_.listen(l10nProvider, [this](const auto&) { retranslate(); });
    // Fills in all the texts and, through its closing rebuild(), brings the page to the current
    // state for the first time.
    retranslate();
}

RemoteScreen::~RemoteScreen() = default;

void RemoteScreen::buildDisconnected(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(12);

    back_ = new QPushButton(page);
    back_->setProperty("variant", "text");
    connect(back_, &QPushButton::clicked, this, [this] {
        // removeWidget() only takes the page out of the stack and leaves it alive as the stack's
        // child, so it has to be deleted as well. That is put off with deleteLater() because this
        // runs inside a click of the page's own button.
        if (auto* stack = qobject_cast<QStackedWidget*>(parentWidget())) stack->removeWidget(this);
        deleteLater();
    });
    layout->addWidget(back_, 0, Qt::AlignLeft);

    title_ = styledLabel("titleLarge", page);
    layout->addWidget(title_);

    auto* roleRow = new QHBoxLayout;
    roleRow->setSpacing(0);
    roles_ = new QButtonGroup(this);
    // Checking one role unchecks the other, so a change of role makes both buttons emit toggled,
    // one with true and one with false.
    roles_->setExclusive(true);
    controlRole_ = new QPushButton(brivonIcon(QStringLiteral("equalizer")), QString(), page);
    cameraRole_ = new QPushButton(brivonIcon(QStringLiteral("videocam")), QString(), page);
    for (QPushButton* button : {controlRole_, cameraRole_}) {
        button->setCheckable(true);
        button->setProperty("variant", "outlined");
        roles_->addButton(button);
        roleRow->addWidget(button);
    }
    controlRole_->setObjectName(QStringLiteral("remoteRoleControl"));
    cameraRole_->setObjectName(QStringLiteral("remoteRoleCamera"));
    // The chosen segment is filled.
    for (QPushButton* button : {controlRole_, cameraRole_})
        connect(button, &QPushButton::toggled, this,
                [button](bool on) { setStyleProperty(*button, "variant", on ? "filled" : "outlined"); });
    // Comes after the style connection, so that this first check already fills the segment. The
    // role connections follow later and miss it, which does no harm because role_ starts as
    // control.
    controlRole_->setChecked(true);
    connect(controlRole_, &QPushButton::toggled, this, [this](bool on) {
        // Only the button that was just checked sets the role; the false from the other one is
        // ignored, so the order of the two signals does not matter.
        if (on) role_ = PeerRole::control;
    });
    connect(cameraRole_, &QPushButton::toggled, this, [this](bool on) {
        if (on) role_ = PeerRole::camera;
    });
    roleRow->addStretch(1);
    layout->addLayout(roleRow);

    codeLabel_ = styledLabel("labelLarge", page);
    code_ = new QLineEdit(page);
    code_->setObjectName(QStringLiteral("remoteCode"));
    code_->setMaxLength(4);
    code_->setMaximumWidth(160);
    code_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), code_));
    code_->setInputMethodHints(Qt::ImhDigitsOnly);
    codeHelper_ = styledLabel("caption", page);
    layout->addWidget(codeLabel_);
    layout->addWidget(code_);
    layout->addWidget(codeHelper_);

    error_ = styledLabel("bodyMedium", page);
    error_->setObjectName(QStringLiteral("remoteError"));
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(brivonColors::error).name()));
    layout->addWidget(error_);

    stationsHeading_ = styledLabel("titleMedium", page);
    layout->addWidget(stationsHeading_);
    searching_ = new QWidget(page);
    auto* searchingRow = new QHBoxLayout(searching_);
    searchingRow->setContentsMargins(0, 0, 0, 0);
    searchSpinner_ = smallSpinner(searching_);
    searchingRow->addWidget(searchSpinner_);
    searchingText_ = styledLabel("secondary", searching_);
    searchingRow->addWidget(searchingText_, 1);
    layout->addWidget(searching_);
    rows_ = new QVBoxLayout;
    // Stays empty until rebuildRows() fills it; the layout holds nothing but station rows, which
    // is why that method may clear it completely.
    rows_->setSpacing(8);
    layout->addLayout(rows_);

    manualHeading_ = styledLabel("titleMedium", page);
    layout->addWidget(manualHeading_);
    auto* manualRow = new QHBoxLayout;
    manual_ = new QLineEdit(page);
    manual_->setObjectName(QStringLiteral("remoteManual"));
    manual_->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    connect(manual_, &QLineEdit::returnPressed, this, &RemoteScreen::connectManual);
    manualConnect_ = new QPushButton(page);
    manualConnect_->setObjectName(QStringLiteral("remoteManualConnect"));
    manualConnect_->setProperty("variant", "filled");
    connect(manualConnect_, &QPushButton::clicked, this, &RemoteScreen::connectManual);
    manualRow->addWidget(manual_, 1);
    manualRow->addWidget(manualConnect_);
    layout->addLayout(manualRow);
    layout->addStretch(1);
}

void RemoteScreen::buildConnected(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(12);
    connectedBack_ = new QPushButton(page);
    connectedBack_->setProperty("variant", "text");
    // Passes the click on to the other view's button, so that leaving is written in one place.
    // click() also works while back_ is on the hidden view.
    connect(connectedBack_, &QPushButton::clicked, back_, &QPushButton::click);
    layout->addWidget(connectedBack_, 0, Qt::AlignLeft);
    connectedTitle_ = styledLabel("titleLarge", page);
    connectedTitle_->setObjectName(QStringLiteral("remoteConnectedTitle"));
    previewCaption_ = styledLabel("caption", page);
    layout->addWidget(connectedTitle_);
    layout->addWidget(previewCaption_);

    previewArea_ = new QWidget(page);
    // The preview and its placeholder sit in this area without a layout, so they do not follow its
    // size by themselves. eventFilter() places them again on every resize.
    previewArea_->installEventFilter(this);
    preview_ = new OutputView(container_.read(renderContextProvider), previewArea_);
    preview_->hide();
    noPreview_ = styledLabel("bodyMedium", previewArea_);
    noPreview_->setObjectName(QStringLiteral("remoteNoPreview"));
    noPreview_->setAlignment(Qt::AlignCenter);
    layout->addWidget(previewArea_, 1);

    auto* buttons = new QHBoxLayout;
    edit_ = new QPushButton(brivonIcon(QStringLiteral("edit"), brivonColors::onPrimary), QString(), page);
    edit_->setObjectName(QStringLiteral("remoteEdit"));
    edit_->setProperty("variant", "filled");
    connect(edit_, &QPushButton::clicked, this, &RemoteScreen::openEditor);
    disconnect_ = new QPushButton(brivonIcon(QStringLiteral("layers-off")), QString(), page);
    disconnect_->setObjectName(QStringLiteral("remoteDisconnect"));
    disconnect_->setProperty("variant", "outlined");
    // The result is not awaited. The page goes back to the disconnected view through rebuild(),
    // once the client reports a change and its status is no longer connected.
    connect(disconnect_, &QPushButton::clicked, this,
            [this] { static_cast<void>(container_.read(stationClientProvider)->disconnect()); });
    buttons->addStretch(1);
    buttons->addWidget(edit_);
    buttons->addWidget(disconnect_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

// Sets the texts that depend on the language alone. Those that also depend on the state, such as
// station rows, the connect button, the error and the connected title, are left to the rebuild()
// at the end.
void RemoteScreen::retranslate() {
    const auto l10n = container_.read(l10nProvider);
    back_->setText(QStringLiteral("‹ ") + l10n->remoteBack());
    connectedBack_->setText(back_->text());
    title_->setText(l10n->remoteTitle());
    controlRole_->setText(l10n->remoteRoleControl());
    cameraRole_->setText(l10n->remoteRoleCamera());
    codeLabel_->setText(l10n->pairingCode());
    codeHelper_->setText(l10n->remoteCodeHelper());
    stationsHeading_->setText(l10n->remoteStationsHeading());
    manualHeading_->setText(l10n->remoteManualHeading());
    manual_->setPlaceholderText(l10n->remoteManualHint());
    previewCaption_->setText(l10n->remotePreviewCaption());
    noPreview_->setText(l10n->remoteNoPreview());
    disconnect_->setText(l10n->remoteDisconnect());
    rebuild();
}

void RemoteScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}

void RemoteScreen::rebuild() {
    const auto l10n = container_.read(l10nProvider);
    const auto client = container_.read(stationClientProvider);
    const bool connected = client->status() == ClientStatus::connected;
    // The disconnected view's notice goes once connected; a notice given while connected stays.
    if (connected && views_->currentIndex() != 1) notice_->hide();
    // Switched only after the test above, which needs the index of the view shown until now to
    // recognise the moment of connecting.
    views_->setCurrentIndex(connected ? 1 : 0);
    if (connected) {
        rebuildConnected();
        return;
    }
    const bool connecting = client->status() == ClientStatus::connecting;
    // Without an error the label is only hidden and keeps its old text, so its visibility and not
    // its text tells whether there is one.
    error_->setVisible(client->lastError().has_value());
    if (const auto& code = client->lastError()) error_->setText(stationConnectError(*l10n, *code));
    manualConnect_->setText(connecting ? l10n->remoteConnecting() : l10n->remoteConnect());
    // Disabled while a connect is under way, so the button cannot start a second one; the label
    // tells why.
    manualConnect_->setEnabled(!connecting);
    rebuildRows();
}

// Throws away all the rows and makes them anew from the discovered and the known stations. No row
// keeps state between two calls, and pointers to row widgets must not be held across one.
void RemoteScreen::rebuildRows() {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        // The deletion is put off because a rebuild may run inside a click on one of these rows,
        // when the client reports a change during connectTo(). The layout item does not own the
        // widget and can go at once.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    const auto client = container_.read(stationClientProvider);
    const auto discovery = container_.read(stationDiscoveryProvider);
    const auto discovered = discovery->stations();
    // Counts only the discovered stations, so the search line can stand above rows that come from
    // the known stations.
    searching_->setVisible(discovered.empty());
    // Without the system's DNS-SD service no station ever turns up: say so instead of spinning.
    searchSpinner_->setVisible(!discovery->isUnavailable());
    const auto l10n = container_.read(l10nProvider);
    searchingText_->setText(discovery->isUnavailable() ? l10n->remoteSearchUnavailable() : l10n->remoteSearching());
    const bool connecting = client->status() == ClientStatus::connecting;
    // The spinner goes by the host the client is connecting to, not by the row that was clicked,
    // so it also turns for a manual connect to a listed host.
    for (const RemoteStationRow& row : remoteStationRows(discovered, container_.read(knownStationsProvider)->all()))
        rows_->addWidget(stationRow(row, connecting && client->host() == row.station.host));
}

QWidget* RemoteScreen::stationRow(const RemoteStationRow& row, bool spinning) {
    const auto l10n = container_.read(l10nProvider);
    const auto remembered = container_.read(knownStationsProvider)->find(row.station);
    // Made without a parent; adding it to rows_ gives it to the page that holds the layout.
    auto* widget = new QFrame;
    widget->setObjectName(QStringLiteral("remoteStationRow"));
    widget->setProperty("card", true);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(12, 8, 12, 8);
    auto* icon = new QLabel(widget);
    icon->setPixmap(brivonIcon(QStringLiteral("cast"), row.offline ? brivonColors::onSurfaceDim : brivonColors::primary).pixmap(24, 24));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = styledLabel("bodyMedium", widget);
    title->setText(row.offline ? l10n->remoteOfflineStation(row.station.name) : row.station.name);
    auto* subtitle = styledLabel("caption", widget);
    subtitle->setText(remembered ? l10n->remoteAlreadyPaired(row.station.id()) : row.station.id());
    texts->addWidget(title);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    // The spinner takes the button's place, so the station being connected to offers no second
    // connect from its row.
    if (spinning) {
        layout->addWidget(smallSpinner(widget));
    } else {
        auto* connectButton = new QPushButton(l10n->remoteConnect(), widget);
        connectButton->setProperty("variant", "outlined");
        // Copied, because row refers to an element of a list that exists only during
        // rebuildRows(), while the click comes later.
        const FoundStation station = row.station;
        connect(connectButton, &QPushButton::clicked, this, [this, station] { connectTo(station); });
        layout->addWidget(connectButton);
    }
    if (remembered) {
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        const FoundStation station = row.station;
        connect(widget, &QWidget::customContextMenuRequested, this, [this, widget, station](const QPoint& at) {
            // The screen's own: the rows are rebuilt as stations come and go while it is open.
            auto* menu = new QMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(container_.read(l10nProvider)->remoteForget(), this, [this, station] { forget(station); });
            // popup() returns at once, so the row is needed only to place the menu. The action
            // holds its own copy of the station and works even when the row has been replaced
            // meanwhile.
            menu->popup(widget->mapToGlobal(at));
        });
    }
    return widget;
}

void RemoteScreen::forget(const FoundStation& station) {
    const auto known = container_.read(knownStationsProvider);
    // Looked up again instead of using the record found when the row was built: the station may
    // have been forgotten while the menu was open, and then nothing happens.
    if (const auto record = known->find(station)) static_cast<void>(known->forget(*record));
}

// Refreshes the connected view from the client's output states and the remote session. It is also
// called on each resize of the preview area, so it must stay cheap and repeatable.
void RemoteScreen::rebuildConnected() {
    const auto l10n = container_.read(l10nProvider);
    const auto client = container_.read(stationClientProvider);
    connectedTitle_->setText(l10n->connectedTo(client->stationName()));
    const auto& states = client->states();
    OutputStatePtr state;
    // The output "out-1" is preferred, else the first one in the map's order is shown. With no
    // output at all, or a null state, the placeholder takes the preview's place.
    if (const OutputStatePtr* main = states.find(QStringLiteral("out-1"))) state = *main;
    else if (!states.empty()) state = states.begin()->second;
    preview_->setVisible(state != nullptr);
    noPreview_->setVisible(state == nullptr);
    if (state) preview_->setState(state);

    // The preview keeps the state's aspect ratio, centred, with rounded corners.
    const QSize area = previewArea_->size();
    noPreview_->setGeometry(QRect(QPoint(0, 0), area));
    // An area without width or height gives no box to fit into. The preview then keeps its old
    // geometry until the next resize leads back here.
    if (state && area.width() > 0 && area.height() > 0) {
        // The lower limit keeps the division below from dividing by zero when a scene gives an
        // aspect ratio of 0.
        const double ratio = std::max(state->scene->aspectRatio(), 0.01);
        // Tries the full width first and falls back to the full height when that is too tall. In
        // an area of 1000 by 400 with a ratio of 2, the box is first 1000 by 500, then 800 by 400,
        // and stands 100 from the left.
        QSize box(area.width(), int(area.width() / ratio));
        if (box.height() > area.height()) box = QSize(int(area.height() * ratio), area.height());
        preview_->setGeometry(QRect(QPoint((area.width() - box.width()) / 2, (area.height() - box.height()) / 2), box));
        QPainterPath rounded;
        // A mask is in the preview's own coordinates, so the rectangle starts at 0,0 and not at
        // the box's position. It has to be made again for each box size, or it would cut off a
        // preview that grew.
        rounded.addRoundedRect(QRectF(QPointF(0, 0), box), 12, 12);
        preview_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    }

    const auto session = container_.read(remoteSessionProvider);
    // Being connected is not enough to edit: the button needs a session, whose project name is
    // part of its text.
    edit_->setVisible(session.has_value());
    if (session) edit_->setText(l10n->editOnStation(session->projectName));
}

bool RemoteScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == previewArea_ && event->type() == QEvent::Resize) rebuildConnected();
    // The base class's answer is passed on, so the area still handles its own resize event.
    return QWidget::eventFilter(watched, event);
}

// Takes "host:port" with exactly one colon. "studio:9000" gives the host studio and the port 9000;
// "studio", "studio:x" and anything with two colons show the hint instead of connecting.
void RemoteScreen::connectManual() {
    const QStringList parts = manual_->text().trimmed().split(QLatin1Char(':'));
    bool isPort = false;
    const int port = parts.size() == 2 ? parts[1].toInt(&isPort) : 0;
    if (parts.size() != 2 || !isPort) {
        showNotice(container_.read(l10nProvider)->remoteManualHint());
        return;
    }
    // A typed address brings no station name, so the host stands in for it and is what the lists
    // show if the station gets remembered.
    connectTo(FoundStation{.name = parts[0], .host = parts[0], .port = port, .camera = false});
}

// Starts a connect with the typed code, or with the remembered one when the field is empty. Each
// row's button and the manual address end up here, so the code is checked in this one place.
void RemoteScreen::connectTo(const FoundStation& station) {
    const auto known = container_.read(knownStationsProvider);
    QString code = code_->text().trimmed();
    // A typed code wins over a remembered one, even when it is too short: "12" is refused below
    // and the remembered code is not tried.
    if (code.isEmpty()) {
        const auto remembered = known->find(station);
        code = remembered ? remembered->code : QString();
    }
    if (code.size() != 4) {
        showNotice(container_.read(l10nProvider)->projectorsWrongCode());
        return;
    }
    const auto client = container_.read(stationClientProvider);
    const QString name = container_.notifier(settingsProvider).deviceName();
    // Ends the polling for an earlier connect. Otherwise the earlier station could be remembered
    // because of the connection made now.
    settle_.stop();
    settling_.reset();
    // The end of this future does not decide the outcome; the client's status does, and it may
    // still be connecting. The callback keeps copies of the station and the code, since the
    // reference passed in may be gone by then, and it is not called once the page is destroyed.
    state::whenFinished(client->connect(code, station.host, name, station.port, role_), this,
                        [this, station, code](const QFuture<void>&) {
                            settling_ = Settling{.station = station, .code = code};
                            settleClock_.start();
                            settle_.start();
                            // Looks at once, so an outcome that is already known does not wait for
                            // the first tick of the timer.
                            checkSettled();
                        });
}

void RemoteScreen::checkSettled() {
    const auto client = container_.read(stationClientProvider);
    if (!settling_) return;
    // Waits only while the status is connecting and time is left. At 3000 ms a connecting client
    // is looked at again on the next tick; at 8000 ms the wait ends and the station is not
    // remembered. Any other status ends it at once.
    if (client->status() == ClientStatus::connecting && settleClock_.elapsed() < connectSettle.count()) return;
    settle_.stop();
    // Emptied before remember() is called, so one connect is remembered at most once, even if the
    // change this causes leads back into the page.
    const Settling settled = *std::exchange(settling_, std::nullopt);
    if (client->status() == ClientStatus::connected)
        static_cast<void>(container_.read(knownStationsProvider)->remember(settled.station, settled.code));
}

void RemoteScreen::showNotice(const QString& text) {
    notice_->setText(text);
    notice_->show();
    // Starting a running timer begins its interval again, so a notice that replaces another one
    // still stays for the full 4000 ms.
    noticeTimer_.start();
}

QString RemoteScreen::notice() const {
    // isVisibleTo() asks whether the label itself is hidden, not whether the page is on the
    // screen, so a notice is also reported while another page covers this one.
    return notice_->isVisibleTo(this) ? notice_->text() : QString();
}

void RemoteScreen::stationClosedProject() {
    // The pages opened from here (the station's editor) go; this one shows again.
    const auto navigator = container_.read(navigatorKeyProvider);
    // Stops at this page, at an empty stack, or when pop() refuses; without that last condition a
    // page that cannot be popped would keep the loop running forever.
    while (navigator->top() && navigator->top() != this && navigator->pop()) {
    }
    showNotice(container_.read(l10nProvider)->remoteStationClosedProject());
}

// Reached from the edit button and from a remote open request. An empty factory, or one that
// returns null, leaves the current page where it is.
void RemoteScreen::openEditor() {
    const EditorPageFactory factory = container_.read(editorPageFactoryProvider);
    if (!factory) return;
    if (QWidget* editor = factory(container_)) container_.read(navigatorKeyProvider)->push(editor);
}

}  // namespace brivon
