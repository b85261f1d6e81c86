#pragma once

#include "KeyframedRows.h"
#include "PropertiesParts.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace brivon {

class AppLocalizations;
class ContentSection;
class EffectsEditor;
class LayerNameField;
class LockedBanner;
class MaskSection;
class MeshSection;
class ModulationSection;
class PropertiesHeader;
class ShapeSection;
class TextEditor;
class ValueSlider;
class VerticesSection;

namespace state {
class Container;
}

// Everything the properties panel shows of one layer, top to bottom in one scrolling column;
// above it the banner of a locked layer, whose column is then faded and inert. Widgets are made
// once and updated in place; only vertex rows follow the vertex count.
class LayerProperties : public QWidget {
    Q_OBJECT

public:
    explicit LayerProperties(state::Container& container, QWidget* parent = nullptr);
    ~LayerProperties() override;

    void show(const LayerShown& shown);
    // The column's top in view.
    void scrollToTop();
    void retranslate(const AppLocalizations& l10n);

    LockedBanner* banner() const { return banner_; }
    QWidget* body() const { return body_; }
    QScrollArea* scrollArea() const { return scroll_; }
    PropertiesHeader* header() const { return header_; }
    LayerNameField* nameField() const { return name_; }
    ValueSlider* opacityRow() const { return opacity_; }
    TextEditor* textEditor() const { return text_; }
    QPushButton* colourButton() const { return colour_; }
    ContentSection* content() const { return content_; }
    ShapeSection* shape() const { return shape_; }
    VerticesSection* vertices() const { return vertices_; }
    EffectsEditor* effects() const { return effects_; }
    MeshSection* mesh() const { return mesh_; }
    ModulationSection* modulation() const { return modulation_; }
    MaskSection* mask() const { return mask_; }
    QPushButton* fillOutputButton() const { return fillOutput_; }

private:
    void showLock(bool locked);
    void pickColour();

    state::Container& container_;
    KeyframedRows rows_;
    QString layerId_;
    std::optional<quint32> shownColour_;
    std::optional<bool> shownLocked_;
    LockedBanner* banner_;
    QScrollArea* scroll_;
    QWidget* body_;
    PropertiesHeader* header_;
    LayerNameField* name_;
    ValueSlider* opacity_;
    TextEditor* text_;
    QPushButton* colour_;
    ContentSection* content_;
    ShapeSection* shape_;
    VerticesSection* vertices_;
    QLabel* effectsHeading_;
    EffectsEditor* effects_;
    MeshSection* mesh_;
    ModulationSection* modulation_;
    MaskSection* mask_;
    QPushButton* fillOutput_;
};

}  // namespace brivon
