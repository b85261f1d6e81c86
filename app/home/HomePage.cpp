/*
 * Builds the home page and runs the opens, creations and imports started from it. Listeners on the
 * language, the project list and the displays rewrite the labels and the list from the container's
 * current values. Work started by a click goes through runGuarded, while archives sent by the
 * system go through importFiles and importNext. Both paths store their future in busy_, which a
 * new chain of imports waits for before its first archive.
 */
#include "HomePage.h"

#include "CreateProject.h"
#include "ImportProjectFile.h"
#include "OpenProject.h"
#include "editor/controls/MessagePlace.h"
#include "l10n/FixedTexts.h"
#include "l10n/L10n.h"
#include "net/NetGuard.h"
#include "platform/DisplayProvider.h"
#include "platform/FilesChannel.h"
#include "platform/HostMessenger.h"
#include "project/ProjectStore.h"
#include "settings/screen/SettingsScreen.h"
#include "shell/Navigator.h"
#include "state/ErrorText.h"
#include "state/WhenFinished.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace brivon {

namespace {

constexpr int noticeMs = 4000;

}  // namespace

HomePage::HomePage(state::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    setProperty("page", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(16);

    auto* title = styledLabel("displayMedium", this);
    title->setText(fixedTexts::productName);
    outputs_ = styledLabel("secondary", this);
    projectsHeader_ = styledLabel("titleMedium", this);
    projects_ = new QListWidget(this);
    projects_->setSelectionMode(QAbstractItemView::NoSelection);
    projects_->setCursor(Qt::PointingHandCursor);
    connect(projects_, &QListWidget::itemClicked, this, &HomePage::openClicked);
    newProject_ = new QPushButton(this);
    openFile_ = new QPushButton(this);
    openFile_->setProperty("variant", "outlined");
    // The inner lambda starts the work and hands back its future; runGuarded keeps that future and
    // shows its failure.
    connect(newProject_, &QPushButton::clicked, this, [this] { runGuarded([this] { return createProject(this, container_); }); });
    connect(openFile_, &QPushButton::clicked, this, [this] { runGuarded([this] { return importProjectFile(this, container_); }); });
    projectsState_ = styledLabel("bodyMedium", this);
    projectsState_->setAlignment(Qt::AlignCenter);
    notice_ = styledLabel("bodyMedium", this);
    notice_->setProperty("snackBar", true);
    notice_->hide();

    settings_ = new QToolButton(this);
    settings_->setObjectName(QStringLiteral("homeSettings"));
    settings_->setProperty("iconButton", true);
    settings_->setIcon(brivonIcon(QStringLiteral("settings")));
    settings_->setIconSize(QSize(24, 24));
    connect(settings_, &QToolButton::clicked, this,
            [this] { SettingsScreen::open(container_, *container_.read(navigatorKeyProvider)); });
    auto* top = new QHBoxLayout;
    top->addWidget(title, 1);
    top->addWidget(settings_, 0, Qt::AlignTop);
    layout->addLayout(top);
    layout->addWidget(outputs_);
    auto* header = new QHBoxLayout;
    header->addWidget(projectsHeader_, 1);
    header->addWidget(openFile_);
    header->addWidget(newProject_);
    layout->addLayout(header);
    layout->addWidget(projects_, 1);
    layout->addWidget(projectsState_, 1);
    layout->addWidget(notice_);

    noticeTimer_.setSingleShot(true);
    noticeTimer_.setInterval(noticeMs);
    connect(&noticeTimer_, &QTimer::timeout, notice_, &QWidget::hide);
    MessagePlace::install(*this, [this](const QString& text) { showNotice(text); });

    const auto display = container_.read(displayProvider);
    // The signal only says that something changed; showOutputs reads the connected displays again.
    connect(display.get(), &DisplayChannel::changed, this, &HomePage::showOutputs);
    l10nSubscription_ = container_.listen(l10nProvider, [this](const auto&) { retranslate(); });
    projectsSubscription_ = container_.listen(projectListProvider, [this](const auto&) { showProjects(); });
    // Gives the labels, buttons and list their first content, since retranslate also calls
    // showOutputs and showProjects.
    retranslate();

    // Made last, because its callback starts imports on this page and needs the widgets and texts
    // above to be in place.
    files_ = std::make_unique<FilesChannel>(container_.read(hostMessengerProvider),
                                            [this](const QStringList& paths) { importFiles(paths); });
}

// Defined here and not in the header, where FilesChannel is only declared: the unique_ptr needs
// the complete type to delete it.
HomePage::~HomePage() = default;

QString HomePage::notice() const {
    return notice_->text();
}

void HomePage::retranslate() {
    const auto l10n = container_.read(l10nProvider);
    projectsHeader_->setText(l10n->projectsHeader());
    settings_->setToolTip(l10n->settingsTitle());
    newProject_->setText(l10n->newProjectTitle());
    openFile_->setText(l10n->openBrvnFile());
    showOutputs();
    showProjects();
}

// Writes each display as its id followed by its output in brackets, joined by commas: ids A and B
// give "A (...), B (...)". With none connected, a sentence of its own stands instead.
void HomePage::showOutputs() {
    const auto l10n = container_.read(l10nProvider);
    const DisplayChannel::Connected connected = container_.read(displayProvider)->connected();
    if (connected.empty()) {
        outputs_->setText(l10n->noOutputConnected());
        return;
    }
    QStringList outputs;
    for (const auto& [id, output] : connected) outputs << id + QStringLiteral(" (") + output.toString() + u')';
    outputs_->setText(l10n->outputsConnected(outputs.join(QStringLiteral(", "))));
}

// Rebuilds the whole list from the container's current value. Either the list or the text below it
// is visible, never both: the text carries the error or the "no projects" sentence, and stays
// empty while there is neither a value nor an error.
void HomePage::showProjects() {
    const auto l10n = container_.read(l10nProvider);
    const auto list = container_.read(projectListProvider);
    projects_->clear();
    QString state;
    if (list.hasError()) {
        state = l10n->couldNotReadProjects(state::errorText(list.error()));
    } else if (const auto* projects = list.valueOrNull()) {
        for (const ProjectPtr& project : *projects) {
            auto* item = new QListWidgetItem(project->name, projects_);
            // The click opens by this id, as the name alone would not tell two projects with the
            // same name apart.
            item->setData(Qt::UserRole, project->id);
        }
        if (projects->empty()) state = l10n->noProjectsYet();
    }
    projectsState_->setText(state);
    projects_->setVisible(projects_->count() > 0);
    projectsState_->setVisible(projects_->count() == 0);
}

void HomePage::showNotice(const QString& text) {
    notice_->setText(text);
    notice_->show();
    // Starting a running timer begins its time anew: a notice shown 3 seconds after another stays
    // until second 7, not second 4. Hiding keeps the text, so notice() still returns it
    // afterwards.
    noticeTimer_.start();
}

// Queues the paths and starts the chain of imports unless one is running. importing_ stays true
// from here until importNext finds the queue empty.
void HomePage::importFiles(const QStringList& paths) {
    pendingImports_ << paths;
    // Back to the home page first: an open editor is left and its project saved and closed.
    container_.read(navigatorKeyProvider)->popToFirst();
    // The running chain takes the new paths from the same queue; a second chain would import two
    // archives at once.
    if (importing_) return;
    importing_ = true;
    // busy_ may be an open whose editor was just left by the line above, so the first import waits
    // until that project is closed. It starts out as a finished future, so a page that has done
    // nothing yet has nothing to wait for.
    state::whenFinished(busy_, this, [this](QFuture<void>) { importNext(); });
}

// Imports one path and calls itself again when that import is finished. With two paths queued it
// runs three times: twice to import, and once to find the queue empty and clear importing_. A
// failed import does not stop the chain, since importProjectFile shows the failure itself and its
// future never fails.
void HomePage::importNext() {
    if (pendingImports_.isEmpty()) {
        importing_ = false;
        return;
    }
    const QString path = pendingImports_.takeFirst();
    busy_ = importProjectFile(this, container_, path);
    state::whenFinished(busy_, this, [this](QFuture<void>) { importNext(); });
}

void HomePage::openClicked(QListWidgetItem* item) {
    // Copied out of the item first, because showProjects deletes the items each time it rebuilds
    // the list.
    const QString id = item->data(Qt::UserRole).toString();
    runGuarded([this, id] { return openProject(this, container_, id); });
}

// Starts the action, keeps its future in busy_ so that importFiles can wait for it, and shows a
// later failure as a notice. The future of an open finishes only once the editor has been left, so
// busy_ covers the whole editing time.
void HomePage::runGuarded(const std::function<QFuture<void>()>& action) {
    guarded("[project]", [&] {
        busy_ = action();
        state::whenFinished(busy_, this, [this](QFuture<void> done) {
            try {
                // Called for its exception: it throws again what the future stored, which the
                // catch turns into the log line and the notice.
                done.waitForFinished();
            } catch (...) {
                const QString error = state::errorText(std::current_exception());
                qWarning().noquote() << "[project] abrir falhou:" << error;
                showNotice(container_.read(l10nProvider)->couldNotOpen(error));
            }
        });
    });
}

}  // namespace brivon
