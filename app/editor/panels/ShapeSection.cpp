/*
 * Shows which kind of shape the layer has and sends the user's choices to the scene. show() stores
 * the layer's id and checks the matching segment, and the click handlers read that id when they
 * run, so show() has to come before the first click. A click changes nothing in the layer from
 * here: the scene notifier is asked, and the segment follows through the next show(). Texts come
 * only from retranslate().
 */
#include "ShapeSection.h"

#include "PropertiesParts.h"
#include "show/SceneNotifier.h"
#include "l10n/AppLocalizations.h"
#include "model/ShapeKind.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <numbers>

namespace brivon {

namespace {

// The quad has no case of its own: it takes the default square, as would a kind without an icon
// here.
QString kindIcon(ShapeKind kind) {
    switch (kind) {
    case ShapeKind::ellipse: return QStringLiteral("circle");
    case ShapeKind::triangle: return QStringLiteral("triangle");
    case ShapeKind::polygon: return QStringLiteral("polygon");
    default: return QStringLiteral("square");
    }
}

}  // namespace

ShapeSection::ShapeSection(state::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    heading_ = sectionHeading(this);
    kindGroup_ = new QButtonGroup(this);
    // Exclusive, so checking one segment unchecks the one before it.
    kindGroup_->setExclusive(true);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        auto* segment = new QToolButton(this);
        segment->setCheckable(true);
        segment->setIcon(brivonIcon(kindIcon(kinds[i])));
        segment->setIconSize(QSize(18, 18));
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The position tells the style which ends to round or join: with four kinds, index 0 is
        // first, 1 and 2 are middle, and 3 is last.
        segment->setProperty("segment", i == 0 ? QStringLiteral("first") : i + 1 == kinds.size() ? QStringLiteral("last") : QStringLiteral("middle"));
        // The kind's enum value is the button's id, which lets idClicked turn back into a kind and
        // kindButton() find the segment.
        kindGroup_->addButton(segment, static_cast<int>(kinds[i]));
        segments->addWidget(segment);
    }
    // idClicked comes from user clicks only, so the setChecked() in show() cannot send the kind
    // back to the scene.
    connect(kindGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        container_.notifier(sceneProvider).setShapeKind(layerId_, static_cast<ShapeKind>(id));
    });

    rotateLabel_ = styledLabel("bodyMedium", this);
    left_ = panelIconButton(QStringLiteral("rotate-left"), this);
    right_ = panelIconButton(QStringLiteral("rotate-right"), this);
    connect(left_, &QToolButton::clicked, this, [this] {
        // A quarter turn in radians, about 1.571, negative for the left button and positive for
        // the right one.
        container_.notifier(sceneProvider).rotateShape(layerId_, -std::numbers::pi / 2);
    });
    connect(right_, &QToolButton::clicked, this, [this] {
        container_.notifier(sceneProvider).rotateShape(layerId_, std::numbers::pi / 2);
    });
    auto* rotate = new QHBoxLayout;
    rotate->setSpacing(4);
    rotate->addWidget(rotateLabel_, 1);
    rotate->addWidget(left_);
    rotate->addWidget(right_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(heading_);
    column->addLayout(segments);
    column->addLayout(rotate);
}

// Null for a kind that has no segment, which show() checks for. retranslate() need not, as it
// walks the same array the segments were built from.
QToolButton* ShapeSection::kindButton(ShapeKind kind) const {
    return qobject_cast<QToolButton*>(kindGroup_->button(static_cast<int>(kind)));
}

// Dereferences both the layer and its shape, so it may be called only for a layer that has a
// shape.
void ShapeSection::show(const LayerShown& shown) {
    layerId_ = shown.layer->id;
    QToolButton* current = kindButton(shown.layer->shape->kind);
    if (current && !current->isChecked()) {
        const QSignalBlocker blocker(kindGroup_);
        current->setChecked(true);
    }
}

void ShapeSection::retranslate(const AppLocalizations& l10n) {
    heading_->setText(l10n.propertiesShape());
    for (ShapeKind kind : kinds) {
        QToolButton* segment = kindButton(kind);
        segment->setToolTip(shapeKindLabel(kind, l10n));
        segment->setAccessibleName(shapeKindLabel(kind, l10n));
    }
    rotateLabel_->setText(l10n.propertiesRotateShape());
    left_->setToolTip(l10n.propertiesRotateLeft());
    left_->setAccessibleName(l10n.propertiesRotateLeft());
    right_->setToolTip(l10n.propertiesRotateRight());
    right_->setAccessibleName(l10n.propertiesRotateRight());
}

}  // namespace brivon
