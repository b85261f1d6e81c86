/*
 * Shows either a draw button or the rows for an existing mask, and writes changes to the scene
 * through its notifier. show() sets the layer id and mask that the callbacks work from, so it has
 * to run before the controls are used. Drawing and editing only switch the canvas tool.
 */
#include "MaskSection.h"

#include "PropertiesParts.h"
#include "SwitchRow.h"
#include "show/SceneNotifier.h"
#include "show/CanvasToolNotifier.h"
#include "widgets/ValueSlider.h"
#include "l10n/AppLocalizations.h"
#include "state/Container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brivon {

MaskSection::MaskSection(state::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    heading_ = sectionHeading(this);
    draw_ = panelButton(QStringLiteral("frame"), "outlined", this);
    connect(draw_, &QPushButton::clicked, this, &MaskSection::useMaskTool);

    maskRows_ = new QWidget(this);
    feather_ = new ValueSlider({.min = 0, .max = maxFeather / 2, .unit = QStringLiteral("px")}, 0, {}, nullptr, maskRows_);
    // The target binds the layer's id when it is made, so a value that arrives after show() has
    // moved to another layer still goes to the first one.
    feather_->aimWith([this] {
        // The mask of the layer shown now, as it stands when the value arrives.
        return ValueSlider::Target{layerId_, [this, id = layerId_](double px) {
                                       // Read afresh so that copyWith changes the feather alone
                                       // and keeps the mask's other current values; a layer or
                                       // mask gone by then drops the value.
                                       const QuadMappingPtr layer = container_.read(sceneProvider)->mappingById(id);
                                       if (!layer || !layer->mask) return;
                                       // The clamp matters for typed values: 500 is stored as 400.
                                       container_.notifier(sceneProvider)
                                           .setMask(id, layer->mask->copyWith({.feather = std::clamp(px, 0.0, maxFeather)}),
                                                    QStringLiteral("feather:") + id);
                                   }};
    });
    invert_ = new SwitchRow([this](bool on) {
        if (mask_) container_.notifier(sceneProvider).setMask(layerId_, mask_->copyWith({.inverted = on}));
    }, maskRows_);
    edit_ = panelButton(QStringLiteral("edit"), "text", maskRows_, brivonColors::primary);
    connect(edit_, &QPushButton::clicked, this, &MaskSection::useMaskTool);
    remove_ = panelButton(QStringLiteral("delete"), "destructive", maskRows_, brivonColors::error);
    // A null mask is how the scene is told to remove it.
    connect(remove_, &QPushButton::clicked, this, [this] { container_.notifier(sceneProvider).setMask(layerId_, nullptr); });
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(edit_);
    actions->addWidget(remove_);
    actions->addStretch();
    auto* inside = new QVBoxLayout(maskRows_);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(6);
    inside->addWidget(feather_);
    inside->addWidget(invert_);
    inside->addLayout(actions);
    // Hidden until show() meets a layer with a mask.
    maskRows_->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(heading_);
    column->addWidget(draw_);
    column->addWidget(maskRows_);
}

void MaskSection::useMaskTool() {
    container_.notifier(canvasToolProvider).set(CanvasTool::mask);
}

void MaskSection::show(const LayerShown& shown) {
    layerId_ = shown.layer->id;
    mask_ = shown.layer->mask;
    draw_->setVisible(!mask_);
    maskRows_->setVisible(mask_ != nullptr);
    // Without a mask the hidden controls keep their old values, which the next masked layer
    // overwrites.
    if (!mask_) return;
    feather_->setValue(mask_->feather);
    invert_->setOn(mask_->inverted);
}

void MaskSection::retranslate(const AppLocalizations& l10n) {
    heading_->setText(l10n.propertiesMask());
    draw_->setText(l10n.propertiesDrawMask());
    feather_->setLabel(l10n.propertiesFeather());
    invert_->setTexts(l10n.propertiesInvertMask());
    edit_->setText(l10n.propertiesEditMask());
    remove_->setText(l10n.propertiesRemoveMask());
}

}  // namespace brivon
