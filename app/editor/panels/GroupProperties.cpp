/*
 * Shows one folder and sends changes to its visibility, opacity and grouping straight to the scene
 * notifier. show() stores the folder in group_, and the controls take the id they act on from
 * there. Until the first show() there is no folder, so each handler checks for one before it
 * writes.
 */
#include "GroupProperties.h"

#include "PropertiesParts.h"
#include "SwitchRow.h"
#include "show/SceneNotifier.h"
#include "widgets/KeyframeButton.h"
#include "widgets/ValueSlider.h"
#include "l10n/AppLocalizations.h"
#include "l10n/LocalizationScope.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brivon {

GroupProperties::GroupProperties(state::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    heading_ = sectionHeading(this);
    heading_->setContentsMargins(0, 0, 0, 2);
    auto* folder = new QLabel(this);
    folder->setPixmap(brivonIcon(QStringLiteral("folder"), KeyframeButton::amber).pixmap(QSize(22, 22), devicePixelRatioF()));
    name_ = styledLabel("titleMedium", this);
    count_ = styledLabel("caption", this);
    visible_ = new SwitchRow([this](bool on) {
        if (group_) container_.notifier(sceneProvider).setGroupVisible(group_->id, on);
    }, this);
    opacity_ = new ValueSlider({.min = 0, .max = 100, .unit = QStringLiteral("%")}, 100, {}, nullptr, this);
    opacity_->aimWith([this] {
        // The id is copied when the edit is aimed, so a number typed for one folder still reaches
        // it after another is shown. An empty id stands for no folder and writes nothing.
        const QString id = group_ ? group_->id : QString();
        return ValueSlider::Target{id, [this, id](double x) {
                                       // The row works in percent and the scene in fractions: 45
                                       // is stored as 0.45, and show() multiplies it by 100 again.
                                       if (!id.isEmpty()) container_.notifier(sceneProvider).setGroupOpacity(id, x / 100);
                                   }};
    });
    ungroup_ = panelButton(QStringLiteral("folder-off"), "outlined", this);
    connect(ungroup_, &QPushButton::clicked, this, [this] {
        if (group_) container_.notifier(sceneProvider).ungroup(group_->id);
    });

    auto* title = new QHBoxLayout;
    title->setSpacing(10);
    title->addWidget(folder);
    title->addWidget(name_, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    column->addWidget(heading_);
    column->addLayout(title);
    column->addWidget(count_);
    column->addWidget(visible_);
    column->addWidget(opacity_);
    column->addWidget(ungroup_, 0, Qt::AlignLeft);
    column->addStretch();
}

// Needs a non-null group. The member count is worked out anew from the given scene on each call.
void GroupProperties::show(const LayerGroupPtr& group, const Scene& scene) {
    group_ = group;
    members_ = static_cast<int>(std::ranges::count_if(scene.mappings, [&](const QuadMappingPtr& layer) { return layer->groupId == group->id; }));
    name_->setText(group->name);
    visible_->setOn(group->visible);
    opacity_->setValue(group->opacity * 100);
    // The count is the one text here that depends on both language and data, so it is written here
    // and in retranslate(), which reuses members_.
    if (const auto l10n = LocalizationScope::nearest(this)) count_->setText(l10n->layerCount(members_));
}

void GroupProperties::retranslate(const AppLocalizations& l10n) {
    heading_->setText(l10n.folderPropertiesHeading());
    count_->setText(l10n.layerCount(members_));
    visible_->setTexts(l10n.folderPropertiesVisible());
    opacity_->setLabel(l10n.folderPropertiesOpacity());
    ungroup_->setText(l10n.folderPropertiesUngroup());
}

}  // namespace brivon
