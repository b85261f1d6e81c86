/*
 * Builds the home page as one disposable frame, wide or narrow, and runs the actions started from
 * it. A Shape records what the frame was built for; a change of width, announcements or account is
 * compared with it, and rebuild() swaps the whole frame when it differs. Clicks that open, create
 * or import a project go through runGuarded(), which holds busy_ unfinished while one runs.
 * Archives handed over by the system collect in pendingImports_ and are worked off by
 * importNext(), which waits on the same busy_ and on the snack bar. The snack bar belongs to the
 * page, not the frame, so its notices survive a rebuild.
 */
#include "ProjectsScreen.h"

#include "AnnouncementsArea.h"
#include "AnnouncementsNotifier.h"
#include "CreateProject.h"
#include "ImportProjectFile.h"
#include "OpenProject.h"
#include "ProductSymbol.h"
#include "ProjectListArea.h"
#include "SideAction.h"
#include "auth/AuthController.h"
#include "widgets/ElidedLabel.h"
#include "widgets/ScrollingArea.h"
#include "widgets/SnackBar.h"
#include "l10n/AppLocalizations.h"
#include "l10n/FixedTexts.h"
#include "l10n/L10n.h"
#include "net/NetGuard.h"
#include "notifications/screen/InboxButton.h"
#include "notifications/screen/InboxIcon.h"
#include "notifications/KelNotifications.h"
#include "notifications/screen/NotificationsScreen.h"
#include "platform/FilesChannel.h"
#include "platform/HostMessenger.h"
#include "settings/screen/SettingsScreen.h"
#include "platform/AppVersion.h"
#include "shell/Navigator.h"
#include "state/Container.h"
#include "state/ErrorText.h"
#include "state/WhenFinished.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"
#include "wizard/SimpleWizardScreen.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace brivon {

namespace {

constexpr int sidePanelWidth = 280;
// The symbol is square: as high as it is wide.
constexpr int sideSymbolHeight = 88;
constexpr int announcementsWidth = 360;
constexpr int barSymbolWidth = 28;
// Room below the last tile: the narrow layout's floating buttons must never cover it.
constexpr int narrowListEnd = 96;
constexpr int wideListEnd = 16;
constexpr int floatingMargin = 16;
constexpr int inboxIconSize = 18;

// The button shows an icon alone, so the tip doubles as the name that assistive tools read out.
QToolButton* barButton(const QString& icon, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setProperty("iconButton", true);
    button->setIcon(brivonIcon(icon));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

}  // namespace

ProjectsScreen::ProjectsScreen(state::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    setProperty("page", true);
    setObjectName(QStringLiteral("projectsScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Must exist before the first rebuild(), which raises it above the new frame.
    snack_ = new SnackBar(this);
    // Every result is shown in turn: a notice is never replaced by the next one.
    snack_->setQueued(true);

    // A new language leaves the Shape equal while every text in the frame is stale, so this
    // listener rebuilds without comparing. The two below compare first: going from one
    // announcement to two keeps the frame, going from none to one replaces it.
    l10nSubscription_ = container_.listen(l10nProvider, [this](const auto&) { rebuild(); });
    announcementsSubscription_ = container_.listen(announcementsProvider, [this](const auto&) { rebuildIfChanged(); });
    authSubscription_ = container_.listen(authProvider, [this](const auto&) { rebuildIfChanged(); });
    rebuild();

    // Created last: its callback leads to importNext(), which needs the snack bar and works on a
    // page that already has its frame.
    files_ = std::make_unique<FilesChannel>(container_.read(hostMessengerProvider),
                                            [this](const QStringList& paths) { importFiles(paths); });
}

// Defaulted here and not in the header, because destroying the unique_ptr needs the full
// FilesChannel type, which the header only forward-declares.
ProjectsScreen::~ProjectsScreen() = default;

QString ProjectsScreen::notice() const {
    return snack_->isHidden() ? QString() : snack_->text();
}

// Everything that decides which widgets a frame contains has to be part of this value; a condition
// read only inside a layout method would not cause a rebuild when it changes.
ProjectsScreen::Shape ProjectsScreen::shapeNow() const {
    return Shape{.wide = width() >= wideFrom,
                 .announcements = !container_.read(announcementsProvider).empty(),
                 .inbox = InboxButton::visibleFor(container_.read(authProvider))};
}

void ProjectsScreen::rebuildIfChanged() {
    // Before the first build shape_ is empty, and an empty optional differs from every Shape, so
    // the comparison also holds then.
    if (shapeNow() != shape_) rebuild();
}

// Replaces the frame. shape_ is set first because both layout methods read it to choose their
// parts.
void ProjectsScreen::rebuild() {
    shape_ = shapeNow();
    // A control of the old frame may still be in a dialog it opened: it goes once that is done.
    if (frame_) {
        layout()->removeWidget(frame_);
        frame_->hide();
        frame_->deleteLater();
    }
    // These pointers lead into the old frame, and not every layout sets them again, so they are
    // cleared to keep the accessors from returning widgets about to be deleted. newProject_ and
    // quick_ need no clearing, since both layouts assign them.
    list_ = nullptr;
    announcements_ = nullptr;
    notifications_ = nullptr;
    quickButton_ = nullptr;
    floating_ = nullptr;
    frame_ = shape_->wide ? wideLayout() : narrowLayout();
    layout()->addWidget(frame_);
    if (!shape_->wide) fitNarrow();
    // The new frame is a younger sibling and would otherwise be stacked over the snack bar.
    snack_->raise();
}

// Three columns: the fixed side panel, the list taking all spare width through its stretch of 1,
// and the fixed announcements column if the Shape has one. It sets neither floating_ nor
// quickButton_, which is how fitNarrow() knows there is nothing to place.
QWidget* ProjectsScreen::wideLayout() {
    const auto l10n = AppLocalizations::of(this);
    auto* frame = new QWidget(this);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* side = new QWidget(frame);
    side->setObjectName(QStringLiteral("projectsSidePanel"));
    side->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget, so the border and background are not passed on to the
    // labels and entries inside it.
    side->setStyleSheet(QStringLiteral("QWidget#projectsSidePanel { background-color: %1; border-right: 1px solid %2; }")
                            .arg(QColor::fromRgba(brivonColors::surfaceLow).name(),
                                 QColor::fromRgba(brivonColors::outline).name()));
    side->setFixedWidth(sidePanelWidth);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(16, 32, 16, 16);
    column->setSpacing(4);
    column->addWidget(productSymbol(container_, sideSymbolHeight, side), 0, Qt::AlignHCenter);
    QLabel* name = styledLabel("titleLarge", side);
    name->setText(fixedTexts::productName);
    name->setAlignment(Qt::AlignCenter);
    column->addSpacing(8);
    column->addWidget(name);
    QLabel* version = styledLabel("caption", side);
    version->setObjectName(QStringLiteral("projectsVersion"));
    version->setText(container_.read(appVersionProvider));
    version->setAlignment(Qt::AlignCenter);
    column->addWidget(version);
    column->addSpacing(24);

    newProject_ = new SideAction(QStringLiteral("plus"), l10n->newProjectTitle(), true, [this] { create(); }, side);
    quick_ = new SideAction(QStringLiteral("magic-wand"), l10n->homeQuickProjection(), false,
                            [this] { startQuickProjection(); }, side);
    auto* openFile = new SideAction(QStringLiteral("folder-open"), l10n->openBrvnFile(), false, [this] { importFile(); }, side);
    column->addWidget(newProject_);
    column->addWidget(quick_);
    column->addWidget(openFile);
    column->addStretch(1);
    if (shape_->inbox) {
        auto* entry = new SideAction(QStringLiteral("bell"), l10n->notificationsTitle(), false,
                                     [this] { openNotifications(); }, side);
        const auto notifications = container_.read(kelNotificationsProvider);
        auto* icon = new InboxIcon(notifications->unread(), inboxIconSize);
        entry->setLeading(icon);
        icon->setFixedSize(icon->sizeHint());
        // With the icon as context the connection ends when the icon is destroyed with its frame,
        // so repeated rebuilds do not pile up handlers. The handle captured in the lambda keeps
        // the notifications object alive until then.
        connect(notifications.get(), &KelNotifications::changed, icon,
                [icon, notifications] { icon->setCount(notifications->unread()); });
        notifications_ = entry;
        column->addWidget(entry);
    }
    auto* settings = new SideAction(QStringLiteral("settings"), l10n->settingsTitle(), false, [this] { openSettings(); }, side);
    column->addWidget(settings);
    row->addWidget(side);

    auto* centre = new QWidget(frame);
    auto* centreColumn = new QVBoxLayout(centre);
    centreColumn->setContentsMargins(24, 32, 24, 0);
    centreColumn->setSpacing(12);
    QLabel* caption = styledLabel("titleMedium", centre);
    caption->setText(l10n->recentProjects());
    caption->setContentsMargins(16, 0, 16, 0);
    centreColumn->addWidget(caption);
    list_ = new ProjectListArea(container_, this, [this](const QString& id) { openTile(id); }, wideListEnd, centre);
    centreColumn->addWidget(list_, 1);
    row->addWidget(centre, 1);

    if (shape_->announcements) {
        auto* holder = new QWidget;
        QScrollArea* scroll = makeScrollingArea(holder, Qt::Vertical, frame);
        scroll->setObjectName(QStringLiteral("projectsAnnouncements"));
        scroll->setProperty("plain", true);
        scroll->setFixedWidth(announcementsWidth);
        auto* holderColumn = new QVBoxLayout(holder);
        holderColumn->setContentsMargins(0, 32, 24, 24);
        announcements_ = new AnnouncementsArea(container_, false, holder);
        holderColumn->addWidget(announcements_);
        holderColumn->addStretch(1);
        row->addWidget(scroll);
    }
    return frame;
}

QWidget* ProjectsScreen::appBar(QWidget* parent) {
    const auto l10n = AppLocalizations::of(this);
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("projectsAppBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(8);
    row->addWidget(productSymbol(container_, barSymbolWidth, bar));
    QLabel* name = styledLabel("titleMedium", bar);
    name->setWordWrap(false);
    name->setText(fixedTexts::productName);
    row->addWidget(name);
    auto* version = new ElidedLabel(container_.read(appVersionProvider), bar);
    version->setObjectName(QStringLiteral("projectsVersion"));
    version->setProperty("textStyle", QStringLiteral("caption"));
    // With no minimum width and the row's only stretch, the version is what gives way when the
    // page gets narrow; the buttons keep their size.
    version->setMinimumWidth(0);
    row->addWidget(version, 1);
    auto* open = barButton(QStringLiteral("folder-open"), l10n->openBrvnFile(), bar);
    connect(open, &QToolButton::clicked, this, [this] { importFile(); });
    row->addWidget(open);
    row->addWidget(new InboxButton(container_, bar));
    auto* settings = barButton(QStringLiteral("settings"), l10n->settingsTitle(), bar);
    connect(settings, &QToolButton::clicked, this, [this] { openSettings(); });
    row->addWidget(settings);
    return bar;
}

// The holder is put in no layout, so that it can lie over the list. fitNarrow() gives it its place
// and must run after each build and each resize.
QWidget* ProjectsScreen::floatingButtons(QWidget* parent) {
    const auto l10n = AppLocalizations::of(this);
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("projectsFloating"));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    quickButton_ = new QPushButton(brivonIcon(QStringLiteral("magic-wand"), brivonColors::onPrimaryContainer),
                                   l10n->homeQuickProjection(), holder);
    quickButton_->setObjectName(QStringLiteral("quickProjection"));
    quickButton_->setProperty("variant", QStringLiteral("tonal"));
    quickButton_->setIconSize(QSize(20, 20));
    quickButton_->setAccessibleName(l10n->homeQuickProjection());
    connect(quickButton_, &QPushButton::clicked, this, &ProjectsScreen::startQuickProjection);
    auto* create = new QPushButton(brivonIcon(QStringLiteral("plus"), brivonColors::onPrimary), l10n->newProjectTitle(), holder);
    create->setObjectName(QStringLiteral("newProject"));
    create->setIconSize(QSize(20, 20));
    // The local button hides the method of the same name, hence the explicit this.
    connect(create, &QPushButton::clicked, this, [this] { this->create(); });
    quick_ = quickButton_;
    newProject_ = create;
    row->addWidget(quickButton_);
    row->addWidget(create);
    return holder;
}

QWidget* ProjectsScreen::narrowLayout() {
    auto* frame = new QWidget(this);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(appBar(frame));
    if (shape_->announcements) {
        auto* holder = new QWidget(frame);
        auto* sides = new QVBoxLayout(holder);
        sides->setContentsMargins(16, 0, 16, 8);
        announcements_ = new AnnouncementsArea(container_, true, holder);
        sides->addWidget(announcements_);
        column->addWidget(holder);
    }
    // The larger end margin lets the last tile scroll clear of the floating buttons.
    list_ = new ProjectListArea(container_, this, [this](const QString& id) { openTile(id); }, narrowListEnd, frame);
    column->addWidget(list_, 1);
    floating_ = floatingButtons(frame);
    return frame;
}

// Places the floating buttons at the lower right and shortens the quick button on small widths. It
// measures the page and not the frame, since a frame just added has not been laid out yet; with
// zero margins both end up the same size.
void ProjectsScreen::fitNarrow() {
    if (!floating_) return;
    const auto l10n = AppLocalizations::of(this);
    const bool full = width() >= fullQuickButtonFrom;
    // Below fullQuickButtonFrom only the icon stays and the label moves to the tooltip. This comes
    // before measuring because the text changes the holder's size.
    quickButton_->setText(full ? l10n->homeQuickProjection() : QString());
    quickButton_->setToolTip(full ? QString() : l10n->homeQuickProjection());
    floating_->adjustSize();
    const QSize size = floating_->sizeHint();
    // On a page of 400 by 700 with a holder of 200 by 48, x is 400 - 200 - 16 = 184 and y is 700 -
    // 48 - 16 = 636.
    floating_->setGeometry(width() - size.width() - floatingMargin, height() - size.height() - floatingMargin,
                           size.width(), size.height());
    floating_->raise();
}

void ProjectsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only crossing wideFrom costs a rebuild: 899 to 900 does, 900 to 1200 does not. Before the
    // first build isWide() is false and floating_ is null.
    if ((width() >= wideFrom) != isWide())
        rebuild();
    else
        fitNarrow();
}

void ProjectsScreen::startQuickProjection() {
    runGuarded([this] { return SimpleWizardScreen::start(this, container_); });
}

void ProjectsScreen::create() {
    runGuarded([this] { return createProject(this, container_); });
}

void ProjectsScreen::importFile() {
    runGuarded([this] { return importProjectFile(this, container_); });
}

void ProjectsScreen::openSettings() {
    SettingsScreen::open(container_, *container_.read(navigatorKeyProvider));
}

void ProjectsScreen::openNotifications() {
    NotificationsScreen::open(*this);
}

void ProjectsScreen::openTile(const QString& id) {
    runGuarded([this, id] { return openProject(this, container_, id); });
}

// Adds the paths to the queue and starts the chain of importNext() calls unless one is already
// under way. importing_ stays true through all of the chain's waits, so a second hand-over only
// lengthens the queue and two chains never run side by side.
void ProjectsScreen::importFiles(const QStringList& paths) {
    pendingImports_ << paths;
    // Back to this page first: an open editor is left and its project saved and closed.
    container_.read(navigatorKeyProvider)->popToFirst();
    if (importing_) return;
    importing_ = true;
    state::whenFinished(busy_, this, [this](QFuture<void>) { importNext(); });
}

// One step of the chain; each path out either arranges the next call or clears importing_. With
// two archives and nothing else running, the first is taken, its end calls this again, the second
// is taken, and the call after that finds the queue empty and ends the chain.
void ProjectsScreen::importNext() {
    // A click may have started an open while the archives waited for their turn.
    if (!busy_.isFinished()) {
        // Waits on the current busy_ and then checks again from the top, since yet another action
        // may have begun by the time the callback runs.
        state::whenFinished(busy_, this, [this](QFuture<void>) { importNext(); });
        return;
    }
    if (pendingImports_.isEmpty()) {
        importing_ = false;
        return;
    }
    // The next archive's editor would cover the notices still to be read.
    if (!snack_->isIdle()) {
        // Single-shot, because a lasting connection would call importNext() at every later idle
        // signal and start extra chains.
        connect(snack_, &SnackBar::idle, this, &ProjectsScreen::importNext, Qt::SingleShotConnection);
        return;
    }
    const QString path = pendingImports_.takeFirst();
    // Assigned directly and not through runGuarded(), which would drop the archive if something
    // were running. Clicks made meanwhile still find busy_ unfinished and are ignored.
    busy_ = importProjectFile(this, container_, path);
    state::whenFinished(busy_, this, [this](QFuture<void>) { importNext(); });
}

void ProjectsScreen::runGuarded(const std::function<QFuture<void>()>& action) {
    // Dropped, not queued: a second click on a row would open its project again once the user
    // left the first editor.
    if (!busy_.isFinished()) {
        qInfo().noquote() << "[project] pedido ignorado: outra abertura em andamento";
        return;
    }
    // Busy from the start: a name prompt or file dialog the action waits in counts as running.
    auto running = std::make_shared<QPromise<void>>();
    // busy_ is replaced before the action is called, so that clicks arriving while the action
    // shows a dialog already find it unfinished.
    running->start();
    busy_ = running->future();
    // Starts out finished, so that if the action never gets to assign its own future, the handler
    // below still runs and releases busy_.
    QFuture<void> started = QtFuture::makeReadyFuture();
    guarded("[project]", [&] { started = action(); });
    state::whenFinished(started, this, [this, running](QFuture<void> done) {
        try {
            // Rethrows the exception stored in the future; this is how a failed action reaches the
            // catch.
            done.waitForFinished();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            qWarning().noquote() << "[project] abrir falhou:" << state::errorText(error);
            const auto l10n = AppLocalizations::of(this);
            snack_->showMessage(l10n->couldNotOpen(l10n->failure(error)));
        }
        // Reached after success and failure alike; without it every later click would be dropped
        // and the archives would wait forever. It follows the notice, so an importNext() waiting
        // on busy_ finds the message already handed to the snack bar.
        running->finish();
    });
}

}  // namespace brivon
