/*
 * Switches a layer's mesh warp on and off and edits its grid, with each change sent to the scene
 * notifier. show() stores the layer id that the callbacks use and copies the mesh's state into the
 * controls. Resizing and flattening read the mesh from the scene at the moment of the click, so
 * they build on its current points.
 */
#include "MeshSection.h"

#include "MeshStepper.h"
#include "PropertiesParts.h"
#include "SwitchRow.h"
#include "show/SceneNotifier.h"
#include "l10n/AppLocalizations.h"
#include "state/Container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivon {

MeshSection::MeshSection(state::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    heading_ = sectionHeading(this);
    // Switching on starts from a flat mesh with the default cell count both ways; switching off
    // passes null, which drops the mesh and its shape.
    switch_ = new SwitchRow([this](bool on) {
        container_.notifier(sceneProvider)
            .setMesh(layerId_, on ? MeshWarp::flat(MeshWarp::defaultCells, MeshWarp::defaultCells) : nullptr);
    }, this);
    // A new size resamples the mesh the scene holds now.
    const auto resize = [this](bool cols) {
        // One factory serves both steppers, with cols telling which side count replaces.
        return [this, cols](int count) {
            const QuadMappingPtr layer = container_.read(sceneProvider)->mappingById(layerId_);
            if (!layer || !layer->mesh) return;
            const MeshWarp& mesh = *layer->mesh;
            // The other side keeps its size: a 4 by 3 mesh given 5 columns becomes 5 by 3.
            container_.notifier(sceneProvider).setMesh(layerId_, mesh.resized(cols ? count : mesh.cols, cols ? mesh.rows : count));
        };
    };
    meshRows_ = new QWidget(this);
    columns_ = new MeshStepper(MeshWarp::minCells, MeshWarp::maxCells, resize(true), meshRows_);
    rows_ = new MeshStepper(MeshWarp::minCells, MeshWarp::maxCells, resize(false), meshRows_);
    flatten_ = panelButton(QStringLiteral("reset"), "text", meshRows_, brivonColors::primary);
    connect(flatten_, &QPushButton::clicked, this, [this] {
        const QuadMappingPtr layer = container_.read(sceneProvider)->mappingById(layerId_);
        // Does nothing if the layer or its mesh has gone since it was shown.
        if (layer && layer->mesh) container_.notifier(sceneProvider).setMesh(layerId_, layer->mesh->reset());
    });
    auto* steppers = new QHBoxLayout;
    steppers->setSpacing(16);
    steppers->addWidget(columns_);
    steppers->addWidget(rows_);
    steppers->addStretch();
    auto* inside = new QVBoxLayout(meshRows_);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(4);
    inside->addLayout(steppers);
    inside->addWidget(flatten_, 0, Qt::AlignLeft);
    meshRows_->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(heading_);
    column->addWidget(switch_);
    column->addWidget(meshRows_);
}

void MeshSection::show(const LayerShown& shown) {
    layerId_ = shown.layer->id;
    const MeshWarpPtr& mesh = shown.layer->mesh;
    switch_->setOn(mesh != nullptr);
    meshRows_->setVisible(mesh != nullptr);
    // Without a mesh there is nothing to read, and the hidden steppers keep their last numbers.
    if (!mesh) return;
    columns_->setValue(mesh->cols);
    rows_->setValue(mesh->rows);
    // A mesh that is already flat leaves nothing to reset.
    flatten_->setEnabled(!mesh->isFlat());
}

void MeshSection::retranslate(const AppLocalizations& l10n) {
    heading_->setText(l10n.propertiesMesh());
    switch_->setTexts(l10n.propertiesMeshWarp(), l10n.propertiesMeshWarpSubtitle());
    columns_->setLabel(l10n.propertiesColumns(), l10n.propertiesFewer(), l10n.propertiesMore());
    rows_->setLabel(l10n.propertiesRows(), l10n.propertiesFewer(), l10n.propertiesMore());
    flatten_->setText(l10n.propertiesFlattenMesh());
}

}  // namespace brivon
