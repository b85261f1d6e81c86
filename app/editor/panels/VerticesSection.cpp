/*
 * Lets the user edit a layer's outline vertices through a fixed-size page of reusable slider rows.
 * show() keeps the layer it is given, settles the page start first_, sizes the row pool and calls
 * fill(), which writes the page's values and ends in caption() for the texts. Page buttons and the
 * canvas's focused vertex go through showVertex(), which moves first_ and refills the same rows.
 * Edits travel the other way: a slider asks its aim for a target, and that target writes a
 * normalised value to the scene notifier.
 */
#include "VerticesSection.h"

#include "KeyframedRows.h"
#include "show/CanvasToolProviders.h"
#include "show/SceneNotifier.h"
#include "widgets/KeyframeButton.h"
#include "widgets/ValueSlider.h"
#include "l10n/AppLocalizations.h"
#include "l10n/LocalizationScope.h"
#include "model/ShapeKind.h"
#include "state/Container.h"
#include "theme/ThemeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brivon {

VerticesSection::VerticesSection(state::Container& container, KeyframedRows& rows, QWidget* parent)
    : QWidget(parent), container_(container), rows_(rows) {
    heading_ = sectionHeading(this);

    pager_ = new QWidget(this);
    previous_ = panelIconButton(QStringLiteral("chevron-left"), pager_);
    previous_->setObjectName(QStringLiteral("previousVertices"));
    next_ = panelIconButton(QStringLiteral("chevron-right"), pager_);
    next_->setObjectName(QStringLiteral("nextVertices"));
    range_ = styledLabel("secondary", pager_);
    range_->setAlignment(Qt::AlignCenter);
    auto* row = new QHBoxLayout(pager_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(previous_);
    row->addWidget(range_, 1);
    row->addWidget(next_);
    pager_->hide();
    // first_ is read at the click, so the step starts from the page then shown; showVertex()
    // clamps a step past either end.
    connect(previous_, &QToolButton::clicked, this, [this] { showVertex(first_ - pageSize); });
    connect(next_, &QToolButton::clicked, this, [this] { showVertex(first_ + pageSize); });

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(6);
    column_->addWidget(heading_);
    column_->addWidget(pager_);

    // A vertex picked on the canvas (or walked to with Tab) shows its page.
    focusSubscription_ = container_.listen(focusedVertexProvider, [this](const std::optional<int>& vertex) {
        if (vertex) showVertex(*vertex);
    });
}

VerticesSection::~VerticesSection() = default;

// Zero until the first show(). After that the layer must have a shape, since it is dereferenced
// unchecked.
int VerticesSection::count() const {
    return shown_ ? static_cast<int>(shown_->layer->shape->vertices.size()) : 0;
}

// Grows or shrinks the pool from the end, so the rows that remain keep their slot numbers, which
// their aims have captured. Deleting a box also deletes its child widgets, so its entry is dropped
// at once.
void VerticesSection::makeRows(std::size_t count) {
    while (vertices_.size() > count) {
        delete vertices_.back().box;
        vertices_.pop_back();
    }
    while (vertices_.size() < count) {
        // A row stands for whichever vertex its place on the page shows.
        const int slot = static_cast<int>(vertices_.size());
        auto* box = new QWidget(this);
        auto* caption = styledLabel("caption", box);
        // The slot serves as a first vertex index; fill() points the diamond at the real one,
        // first_ + slot.
        KeyframeButton* xKey = rows_.diamond(AnimProp::vertexX(slot));
        KeyframeButton* yKey = rows_.diamond(AnimProp::vertexY(slot));
        auto* x = new ValueSlider({.unit = QStringLiteral("px"), .inlineLayout = true}, 0, {}, xKey, box);
        x->aimWith(aimAt(slot, false));
        auto* y = new ValueSlider({.unit = QStringLiteral("px"), .inlineLayout = true}, 0, {}, yKey, box);
        y->aimWith(aimAt(slot, true));
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(0, 4, 0, 0);
        inside->setSpacing(2);
        inside->addWidget(caption);
        inside->addWidget(x);
        inside->addWidget(y);
        column_->addWidget(box);
        vertices_.push_back({box, caption, xKey, x, yKey, y});
    }
}

// The returned aim works out the vertex each time it is called, so rows need no new aim when the
// page turns. The target it hands back holds layer id, property and output size by value and stays
// on that vertex even if the page moves later. For example, slot 2 with first_ 8 is vertex 10, and
// 960 px on a 1920 px wide output is stored as 0.5.
ValueSlider::Aim VerticesSection::aimAt(int slot, bool vertical) {
    // The vertex the row shows now, on this page; output pixels in, normalised coordinates out.
    return [this, slot, vertical]() -> ValueSlider::Target {
        if (!shown_) return {QString(), [](double) {}};
        const QString id = shown_->layer->id;
        const int index = first_ + slot;
        const AnimProp prop = vertical ? AnimProp::vertexY(index) : AnimProp::vertexX(index);
        const double size = vertical ? shown_->output.height() : shown_->output.width();
        return {id + u'/' + prop.name(),
                [this, id, prop, size](double px) { container_.notifier(sceneProvider).setValue(id, prop, px / size); }};
    };
}

// Another layer starts at its first page, while a fresh state of the same layer keeps the page the
// user is on.
void VerticesSection::show(const LayerShown& shown) {
    const bool another = !shown_ || shown_->layer->id != shown.layer->id;
    shown_ = shown;
    const int total = count();
    // With 20 vertices the last page starts at 19 / 8 * 8 = 16; if the outline drops to 10, first_
    // goes from 16 to 8. An empty outline gives 0.
    if (another) first_ = 0;
    // The last page may shrink with the outline.
    first_ = std::clamp(first_ / pageSize * pageSize, 0, std::max(0, (total - 1) / pageSize * pageSize));
    makeRows(static_cast<std::size_t>(std::min(total, pageSize)));
    // Must be set before fill(), whose call to caption() reads it.
    corners_ = usesHomography(shown.layer->shape->kind);
    fill();
}

// Rounds down to the page start: vertex 13 gives 13 / 8 * 8 = 8. A vertex already on the page
// returns early, so moving focus within it rewrites no sliders.
void VerticesSection::showVertex(int index) {
    const int total = count();
    if (!shown_ || total == 0) return;
    const int page = std::clamp(index, 0, total - 1) / pageSize * pageSize;
    if (page == first_) return;
    first_ = page;
    fill();
}

void VerticesSection::fill() {
    if (!shown_) return;
    const int total = count();
    const double w = shown_->output.width();
    const double h = shown_->output.height();
    for (std::size_t slot = 0; slot < vertices_.size(); ++slot) {
        const VertexRows& row = vertices_[slot];
        const int index = first_ + static_cast<int>(slot);
        // On a short last page the spare rows are hidden, not deleted: with 10 vertices, page 8
        // shows two of its eight rows.
        row.box->setVisible(index < total);
        if (index >= total) continue;
        row.xKey->setProp(AnimProp::vertexX(index));
        row.yKey->setProp(AnimProp::vertexY(index));
        // Vertices may lie up to half the output size outside the frame: a width of 1920 allows
        // -960 to 2880 px.
        row.x->setRange(-0.5 * w, 1.5 * w);
        row.y->setRange(-0.5 * h, 1.5 * h);
        row.x->setValue(shown_->valueAt(AnimProp::vertexX(index)) * w);
        row.y->setValue(shown_->valueAt(AnimProp::vertexY(index)) * h);
    }
    pager_->setVisible(total > pageSize);
    previous_->setEnabled(first_ > 0);
    next_->setEnabled(first_ + pageSize < total);
    caption();
}

void VerticesSection::caption() {
    const auto l10n = LocalizationScope::nearest(this);
    if (!l10n) return;
    const QString cornerNames[] = {l10n->propertiesTopLeft(), l10n->propertiesTopRight(), l10n->propertiesBottomRight(),
                                   l10n->propertiesBottomLeft()};
    const int total = count();
    for (std::size_t slot = 0; slot < vertices_.size(); ++slot) {
        const int index = first_ + static_cast<int>(slot);
        // Corner names cover the first four vertices; other captions count from 1, so index 8
        // reads as vertex 9.
        vertices_[slot].caption->setText(corners_ && index < 4 ? cornerNames[index] : l10n->propertiesVertex(index + 1));
        vertices_[slot].x->setLabel(l10n->panelAxisX());
        vertices_[slot].y->setLabel(l10n->panelAxisY());
    }
    range_->setText(l10n->propertiesVertexRange(first_ + 1, std::min(first_ + pageSize, total), total));
    previous_->setToolTip(l10n->propertiesPreviousVertices());
    previous_->setAccessibleName(l10n->propertiesPreviousVertices());
    next_->setToolTip(l10n->propertiesNextVertices());
    next_->setAccessibleName(l10n->propertiesNextVertices());
}

// Only the heading uses the argument; caption() looks up the localisation nearest to this widget
// itself.
void VerticesSection::retranslate(const AppLocalizations& l10n) {
    heading_->setText(l10n.propertiesVertices());
    caption();
}

}  // namespace brivon
