/*
 * Shows the store's project list as a scrollable column and rebuilds that column when the list
 * changes. The constructor subscribes to the list and draws its current value; from then on show()
 * replaces the whole content widget instead of updating tiles. shows_ records which of the four
 * views is up and also decides whether a reload may touch the screen. The tiles get the screen and
 * the open callback handed through from the constructor.
 */
#include "ProjectListArea.h"

#include "ProductSymbol.h"

#include "widgets/BusySpinner.h"
#include "l10n/AppLocalizations.h"
#include "project/ProjectStore.h"
#include "state/Container.h"
#include "state/ErrorText.h"
#include "theme/ThemeStyle.h"

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

namespace brivon {

namespace {
constexpr int emptySymbolWidth = 96;
}  // namespace

ProjectListArea::ProjectListArea(state::Container& container, QWidget* screen, ProjectTile::Open open, int endSpace,
                                 QWidget* parent)
    : QScrollArea(parent), container_(container), screen_(screen), open_(std::move(open)), endSpace_(endSpace) {
    setObjectName(QStringLiteral("projectList"));
    setProperty("plain", true);
    setFrameShape(QFrame::NoFrame);
    // Lets the content fill the viewport, which gives the stretches in show() room to centre or
    // push up what they surround.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    subscription_ = container_.listen(projectListProvider,
                                      [this](const state::AsyncValue<ProjectListing>& list) { show(list); });
    // Draws the value as it stands now, so the area has content without waiting for a change.
    show(container_.read(projectListProvider));
}

ProjectListArea::~ProjectListArea() = default;

// Looks only at the direct children of the current content widget. Tiles of a replaced list that
// still wait for deletion are therefore not returned, and without a content widget the result is
// empty.
std::vector<ProjectTile*> ProjectListArea::tiles() const {
    std::vector<ProjectTile*> found;
    if (widget())
        for (ProjectTile* tile : widget()->findChildren<ProjectTile*>(QString(), Qt::FindDirectChildrenOnly))
            found.push_back(tile);
    return found;
}

ProjectTile* ProjectListArea::tileNamed(const QString& name) const {
    for (ProjectTile* tile : tiles())
        if (tile->project()->name == name) return tile;
    return nullptr;
}

// Builds a new content widget for the given state and puts it in place of the old one. The order
// inside matters: the old content is taken out, the new one is set, and only then are the children
// made.
void ProjectListArea::show(const state::AsyncValue<ProjectListing>& list) {
    // During a reload the list on screen stays until the new one is there.
    if (list.isLoading() && shows_ != Shows::loading) return;
    const auto l10n = AppLocalizations::of(this);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, endSpace_);
    column->setSpacing(0);
    // A tile may still be in its menu's dialog: the old ones go once the events under way are done.
    if (QWidget* shown = takeWidget()) {
        // takeWidget gives up ownership, so without deleteLater the old content and its tiles
        // would leak.
        shown->hide();
        shown->deleteLater();
    }
    // Parented before the tiles are made: they read their language from the views above them.
    setWidget(content);
    content->setAutoFillBackground(false);
    // Tested before the value, so a list in error shows the message even if it also holds a value.
    if (list.hasError()) {
        shows_ = Shows::failure;
        QLabel* failure = styledLabel("bodyMedium", content);
        failure->setAlignment(Qt::AlignCenter);
        qWarning().noquote() << "[project] lista de projetos ilegível:" << state::errorText(list.error());
        failure->setText(l10n->couldNotReadProjects(l10n->failure(list.error())));
        failure->setContentsMargins(24, 0, 24, 0);
        column->addStretch(1);
        column->addWidget(failure);
        column->addStretch(1);
    } else if (const auto* listing = list.valueOrNull()) {
        const std::vector<ProjectPtr>* projects = &listing->projects;
        // Added above either of the two views that follow: with two unreadable folders and no
        // readable project, both this line and the empty state appear.
        if (listing->unreadable > 0) {
            QLabel* unreadable = styledLabel("secondary", content);
            unreadable->setObjectName(QStringLiteral("unreadableProjects"));
            unreadable->setWordWrap(true);
            unreadable->setText(l10n->unreadableProjectFolders(listing->unreadable));
            unreadable->setContentsMargins(24, 8, 24, 8);
            column->addWidget(unreadable);
        }
        if (projects->empty()) {
            shows_ = Shows::empty;
            column->addStretch(1);
            column->addWidget(emptyState(content));
            column->addStretch(1);
        } else {
            shows_ = Shows::projects;
            for (const ProjectPtr& project : *projects)
                column->addWidget(new ProjectTile(container_, project, screen_, open_, content));
            // Takes up the height left over, so that a few tiles stay together at the top.
            column->addStretch(1);
        }
    } else {
        // Reached when there is neither an error nor a value, which is the first load.
        shows_ = Shows::loading;
        column->addStretch(1);
        column->addWidget(new BusySpinner(32, content), 0, Qt::AlignCenter);
        column->addStretch(1);
    }
}

// Returns the parts as one widget, so that show() can centre them together between two stretches.
QWidget* ProjectListArea::emptyState(QWidget* parent) const {
    const auto l10n = AppLocalizations::of(this);
    auto* empty = new QWidget(parent);
    empty->setObjectName(QStringLiteral("projectsEmpty"));
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(productSymbol(container_, emptySymbolWidth, empty), 0, Qt::AlignHCenter);
    QLabel* title = styledLabel("titleMedium", empty);
    title->setAlignment(Qt::AlignCenter);
    title->setText(l10n->noProjectsYet());
    column->addWidget(title);
    QLabel* hint = styledLabel("secondary", empty);
    hint->setAlignment(Qt::AlignCenter);
    hint->setText(l10n->projectsEmptyHint());
    column->addWidget(hint);
    return empty;
}

}  // namespace brivon
