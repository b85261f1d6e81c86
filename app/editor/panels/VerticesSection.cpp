#include "VerticesSection.h"

#include "KeyframedRows.h"
#include "PropertiesParts.h"
#include "show/SceneNotifier.h"
#include "l10n/AppLocalizations.h"
#include "l10n/LocalizationScope.h"
#include "model/ShapeKind.h"
#include "state/Container.h"
#include "theme/ThemeStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace brivon {

VerticesSection::VerticesSection(state::Container& container, KeyframedRows& rows, QWidget* parent)
    : QWidget(parent), container_(container), rows_(rows) {
    heading_ = sectionHeading(this);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(6);
    column_->addWidget(heading_);
}

void VerticesSection::resize(std::size_t count) {
    while (vertices_.size() > count) {
        delete vertices_.back().box;
        vertices_.pop_back();
    }
    while (vertices_.size() < count) {
        const int i = static_cast<int>(vertices_.size());
        auto* box = new QWidget(this);
        auto* caption = styledLabel("caption", box);
        // Output pixels in, normalised coordinates out.
        ValueSlider* x = rows_.make(AnimProp::vertexX(i), {.unit = QStringLiteral("px"), .inlineLayout = true}, [this, i](double px) {
            container_.notifier(sceneProvider).setValue(layerId_, AnimProp::vertexX(i), px / output_.width());
        }, box);
        ValueSlider* y = rows_.make(AnimProp::vertexY(i), {.unit = QStringLiteral("px"), .inlineLayout = true}, [this, i](double px) {
            container_.notifier(sceneProvider).setValue(layerId_, AnimProp::vertexY(i), px / output_.height());
        }, box);
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(0, 4, 0, 0);
        inside->setSpacing(2);
        inside->addWidget(caption);
        inside->addWidget(x);
        inside->addWidget(y);
        column_->addWidget(box);
        vertices_.push_back({box, caption, x, y});
    }
}

void VerticesSection::show(const LayerShown& shown) {
    const QuadMapping& layer = *shown.layer;
    layerId_ = layer.id;
    const std::size_t count = layer.shape->vertices.size();
    const bool corners = usesHomography(layer.shape->kind);
    const bool grown = count > vertices_.size();
    resize(count);
    if (grown || corners != corners_) {
        corners_ = corners;
        caption();
    }
    output_ = shown.output;
    const double w = output_.width();
    const double h = output_.height();
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
        const int index = static_cast<int>(i);
        vertices_[i].x->setRange(-0.5 * w, 1.5 * w);
        vertices_[i].y->setRange(-0.5 * h, 1.5 * h);
        vertices_[i].x->setValue(shown.valueAt(AnimProp::vertexX(index)) * w);
        vertices_[i].y->setValue(shown.valueAt(AnimProp::vertexY(index)) * h);
    }
}

void VerticesSection::caption() {
    const auto l10n = LocalizationScope::nearest(this);
    if (!l10n) return;
    const QString cornerNames[] = {l10n->propertiesTopLeft(), l10n->propertiesTopRight(), l10n->propertiesBottomRight(),
                                   l10n->propertiesBottomLeft()};
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
        const int index = static_cast<int>(i);
        vertices_[i].caption->setText(corners_ && i < 4 ? cornerNames[i] : l10n->propertiesVertex(index + 1));
        vertices_[i].x->setLabel(l10n->panelAxisX());
        vertices_[i].y->setLabel(l10n->panelAxisY());
    }
}

void VerticesSection::retranslate(const AppLocalizations& l10n) {
    heading_->setText(l10n.propertiesVertices());
    caption();
}

}  // namespace brivon
