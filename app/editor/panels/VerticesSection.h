#pragma once

#include "PropertiesParts.h"
#include "state/Subscription.h"
#include "widgets/ValueSlider.h"

#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace brivon {

class AppLocalizations;
class KeyframeButton;
class KeyframedRows;

namespace state {
class Container;
}

// The layer's outline in output pixels: a caption and an X and a Y row for each vertex shown.
// An outline longer than a page is shown a page at a time, with buttons to the pages before and
// after, so the section costs the same whatever the vertex count; the page follows the vertex
// focused on the canvas.
class VerticesSection : public QWidget {
    Q_OBJECT

public:
    static constexpr int pageSize = 8;

    struct VertexRows {
        QWidget* box;
        QLabel* caption;
        KeyframeButton* xKey;
        ValueSlider* x;
        KeyframeButton* yKey;
        ValueSlider* y;
    };

    VerticesSection(state::Container& container, KeyframedRows& rows, QWidget* parent = nullptr);
    ~VerticesSection() override;

    void show(const LayerShown& shown);
    void retranslate(const AppLocalizations& l10n);

    // The rows of the page shown, the first one for vertex `first()`.
    const std::vector<VertexRows>& vertices() const { return vertices_; }
    int first() const { return first_; }
    // Shows the page that holds this vertex.
    void showVertex(int index);
    QWidget* pager() const { return pager_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QLabel* rangeLabel() const { return range_; }

private:
    void makeRows(std::size_t count);
    // Where the row in place `slot` of the page sends its values.
    ValueSlider::Aim aimAt(int slot, bool vertical);
    void fill();
    void caption();
    int count() const;

    state::Container& container_;
    KeyframedRows& rows_;
    std::optional<LayerShown> shown_;
    int first_ = 0;
    // Corners of a quad or ellipse, else numbered vertices.
    bool corners_ = true;
    QLabel* heading_;
    QVBoxLayout* column_;
    QWidget* pager_;
    QToolButton* previous_;
    QLabel* range_;
    QToolButton* next_;
    std::vector<VertexRows> vertices_;
    state::Subscription focusSubscription_;
};

}  // namespace brivon
