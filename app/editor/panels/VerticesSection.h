#pragma once

#include <QSizeF>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace brivon {

class AppLocalizations;
class KeyframedRows;
class ValueSlider;
struct LayerShown;

namespace state {
class Container;
}

// Every vertex of the layer's outline in output pixels: a caption and an X and a Y row each.
// Rows come and go only with the vertex count.
class VerticesSection : public QWidget {
    Q_OBJECT

public:
    struct VertexRows {
        QWidget* box;
        QLabel* caption;
        ValueSlider* x;
        ValueSlider* y;
    };

    VerticesSection(state::Container& container, KeyframedRows& rows, QWidget* parent = nullptr);

    void show(const LayerShown& shown);
    void retranslate(const AppLocalizations& l10n);

    const std::vector<VertexRows>& vertices() const { return vertices_; }

private:
    void resize(std::size_t count);
    void caption();

    state::Container& container_;
    KeyframedRows& rows_;
    QString layerId_;
    // Corners of a quad or ellipse, else numbered vertices.
    bool corners_ = true;
    QSizeF output_{1, 1};
    QLabel* heading_;
    QVBoxLayout* column_;
    std::vector<VertexRows> vertices_;
};

}  // namespace brivon
