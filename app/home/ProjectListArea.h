#pragma once

#include "ProjectTile.h"
#include "project/ProjectStore.h"
#include "state/AsyncValue.h"
#include "state/Subscription.h"

#include <QScrollArea>

#include <vector>

namespace brivon {

namespace state {
class Container;
}

// The projects screen's list: a spinner while the list first loads, "Could not read projects."
// with the error when it failed, the empty state when there is no project, else one tile per
// project in the store's order. A reload keeps the list shown until the new one is there. The
// list keeps `endSpace` free below its last tile.
class ProjectListArea : public QScrollArea {
    Q_OBJECT

public:
    enum class Shows { loading, failure, empty, projects };

    ProjectListArea(state::Container& container, QWidget* screen, ProjectTile::Open open, int endSpace,
                    QWidget* parent = nullptr);
    ~ProjectListArea() override;

    Shows shows() const { return shows_; }
    std::vector<ProjectTile*> tiles() const;
    // The tile of the project with that name, or null.
    ProjectTile* tileNamed(const QString& name) const;

private:
    void show(const state::AsyncValue<ProjectListing>& list);
    // The product symbol, "No projects yet" and the hint, centred.
    QWidget* emptyState(QWidget* parent) const;

    state::Container& container_;
    QWidget* screen_;
    ProjectTile::Open open_;
    int endSpace_;
    Shows shows_ = Shows::loading;
    state::Subscription subscription_;
};

}  // namespace brivon
