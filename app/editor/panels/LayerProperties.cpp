/*
 * Builds the scrolling column of sections for the selected layer and routes their edits to the
 * scene notifier. show() is the way in for data: it stores the layer's id, points the keyframe
 * diamonds at the layer, passes the state to the sections and hides those that do not fit its
 * paint or shape. Edits from the name, opacity, text and effects controls bring their own layer
 * id, while the unlock banner and the fill button act on layerId_ at the moment of the click.
 */
#include "LayerProperties.h"

#include "ContentSection.h"
#include "EffectsEditor.h"
#include "LayerNameField.h"
#include "LockedBanner.h"
#include "MaskSection.h"
#include "MeshSection.h"
#include "ModulationSection.h"
#include "PropertiesHeader.h"
#include "ShapeSection.h"
#include "TextEditor.h"
#include "VerticesSection.h"
#include "show/SceneNotifier.h"
#include "widgets/ColorPickerSheet.h"
#include "widgets/ColourDot.h"
#include "widgets/KeyframeButton.h"
#include "widgets/ScrollingArea.h"
#include "widgets/ValueSlider.h"
#include "l10n/AppLocalizations.h"
#include "l10n/LocalizationScope.h"
#include "model/ShapeKind.h"
#include "model/TextPaint.h"
#include "state/Container.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace brivon {

namespace {

// Faded enough to read as inert, not so far that its disabled texts fall below 3:1.
constexpr double lockedOpacity = 0.7;
constexpr int colourDotSize = 16;

}  // namespace

LayerProperties::LayerProperties(state::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), rows_(container) {
    // The banner is a child of the panel, not of body_, so it stays usable while showLock()
    // disables body_.
    banner_ = new LockedBanner([this] { container_.notifier(sceneProvider).setLocked(layerId_, false); }, this);
    banner_->hide();

    body_ = new QWidget;
    header_ = new PropertiesHeader(body_);
    name_ = new LayerNameField([this](const QString& id, const QString& text) { container_.notifier(sceneProvider).rename(id, text); }, body_);
    opacity_ = rows_.make(AnimProp::opacity(), {.min = 0, .max = 100, .unit = QStringLiteral("%")}, [this](const QString& id, double x) {
        // Percent to fraction: 70 on the row is stored as 0.7, and show() turns it back into 70.
        container_.notifier(sceneProvider).setOpacity(id, x / 100);
    }, body_);
    text_ = new TextEditor(container_, [this](const QString& id, std::shared_ptr<const TextPaint> paint) {
        container_.notifier(sceneProvider).setPaint(id, std::move(paint), QStringLiteral("text:") + id);
    }, body_);
    colour_ = panelButton(QString(), "outlined", body_);
    connect(colour_, &QPushButton::clicked, this, &LayerProperties::pickColour);
    content_ = new ContentSection(container_, rows_, body_);
    shape_ = new ShapeSection(container_, body_);
    vertices_ = new VerticesSection(container_, rows_, body_);
    effectsHeading_ = sectionHeading(body_);
    effects_ = new EffectsEditor(
        [this](const QString& id, const LayerEffects& effects, bool drag) {
            // Only drags carry a key, and it contains the layer's id, so drags on two layers have
            // different keys. Switching an effect or picking its colour passes none and stands
            // alone.
            container_.notifier(sceneProvider).setEffects(id, effects, drag ? std::optional(QStringLiteral("fx:") + id) : std::nullopt);
        },
        [this](const QString& id, const AnimProp& prop, double value) { container_.notifier(sceneProvider).setValue(id, prop, value); },
        [this](const AnimProp& prop) -> QWidget* { return rows_.diamond(prop); }, body_);
    mesh_ = new MeshSection(container_, body_);
    modulation_ = new ModulationSection(container_, body_);
    modulation_->setContentsMargins(0, 12, 0, 0);
    mask_ = new MaskSection(container_, body_);
    fillOutput_ = panelButton(QStringLiteral("fullscreen"), "outlined", body_);
    connect(fillOutput_, &QPushButton::clicked, this, [this] {
        // The whole output, vertex by vertex: keyframes where recording or animated.
        SceneNotifier::Values values;
        const std::vector<QPointF> corners = QuadMapping::defaultCorners(1);
        // The corner's index is also the vertex index: corner 2 supplies vertexX(2) and
        // vertexY(2).
        for (std::size_t i = 0; i < corners.size(); ++i) {
            values.emplace_back(AnimProp::vertexX(static_cast<int>(i)), corners[i].x());
            values.emplace_back(AnimProp::vertexY(static_cast<int>(i)), corners[i].y());
        }
        // All coordinates go in one call, so the shape is not sent corner by corner.
        container_.notifier(sceneProvider).setValues(layerId_, values);
    });

    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(16, 12, 16, 20);
    column->setSpacing(10);
    column->addWidget(header_);
    column->addWidget(name_);
    column->addWidget(opacity_);
    column->addWidget(text_);
    column->addWidget(colour_);
    column->addWidget(content_);
    column->addWidget(shape_);
    column->addWidget(vertices_);
    column->addWidget(effectsHeading_);
    column->addWidget(effects_);
    column->addWidget(mesh_);
    column->addWidget(modulation_);
    column->addWidget(mask_);
    column->addSpacing(8);
    column->addWidget(fillOutput_);
    column->addStretch();
    scroll_ = makeScrollingArea(body_, Qt::Vertical, this);
    // A click on the column's background or on a button leaves the keyboard where it was.
    scroll_->setFocusPolicy(Qt::NoFocus);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bannerRow = new QVBoxLayout;
    bannerRow->setContentsMargins(12, 12, 12, 0);
    bannerRow->addWidget(banner_);
    outer->addLayout(bannerRow);
    outer->addWidget(scroll_, 1);
}

LayerProperties::~LayerProperties() = default;

// Reads the layer afresh from the scene, and gives up if it is gone or is not painted with a plain
// colour.
void LayerProperties::pickColour() {
    const QuadMappingPtr layer = container_.read(sceneProvider)->mappingById(layerId_);
    const ColorPaint* paint = layer ? layer->paint->as<ColorPaint>() : nullptr;
    if (!paint) return;
    // Copied because another layer may be shown by the time the sheet returns. The colour then
    // still goes to the layer it was picked for, unlike in EffectsEditor::pickColour, which drops
    // it.
    const QString layerId = layerId_;
    const std::optional<QRgb> chosen = showColorPickerSheet(this, paint->argb);
    if (chosen) container_.notifier(sceneProvider).setPaint(layerId, ColorPaint::make(*chosen));
}

// Switches the body between its normal and its locked look. The early return matters because
// show() calls this each time, and without it every update of a locked layer would install a new
// opacity effect.
void LayerProperties::showLock(bool locked) {
    if (shownLocked_ == locked) return;
    shownLocked_ = locked;
    banner_->setVisible(locked);
    body_->setEnabled(!locked);
    if (locked) {
        auto* fade = new QGraphicsOpacityEffect(body_);
        fade->setOpacity(lockedOpacity);
        body_->setGraphicsEffect(fade);
    } else {
        // The widget owns its graphics effect, and setting null deletes the one installed.
        body_->setGraphicsEffect(nullptr);
    }
}

void LayerProperties::scrollToTop() {
    scroll_->verticalScrollBar()->setValue(0);
}

// Expects a non-null layer. The id and the diamonds are brought up to date before the sections, so
// controls refreshed below already act on the new layer.
void LayerProperties::show(const LayerShown& shown) {
    const QuadMapping& layer = *shown.layer;
    layerId_ = layer.id;
    rows_.follow(shown.layer);
    showLock(layer.locked);
    header_->show(shown);
    // A layer's display name can depend on the language, so without a localization in reach the
    // field is left as it was.
    if (const auto l10n = LocalizationScope::nearest(this)) name_->show(layer.id, layer.displayName(*l10n));
    opacity_->setValue(shown.valueAt(AnimProp::opacity()) * 100);

    // A shared pointer is needed here because the text editor is handed the paint itself. The
    // colour below is only read during this call, so a plain pointer is enough.
    const auto text = std::dynamic_pointer_cast<const TextPaint>(layer.paint);
    text_->setVisible(text != nullptr);
    if (text) text_->setPaint(layer.id, text);
    const ColorPaint* colour = layer.paint->as<ColorPaint>();
    colour_->setVisible(colour != nullptr);
    const std::optional<quint32> argb = colour ? std::optional(colour->argb) : std::nullopt;
    // The icon is drawn again only when the colour differs from the last one shown.
    if (argb && argb != shownColour_) colour_->setIcon(colourDotIcon(*argb, colourDotSize));
    // Also stored when there is no colour, so the next coloured layer gets its icon drawn even if
    // the colour is the same as before.
    shownColour_ = argb;

    content_->show(shown);
    shape_->show(shown);
    vertices_->show(shown);
    // Capturing shown by reference is fine because EffectsEditor::show() calls the function only
    // while it runs and does not keep it.
    effects_->show(layer.id, layer.effects, [&shown](const AnimProp& prop) { return shown.valueAt(prop); });
    // The mesh section and the fill button are offered only for shapes that use a homography; for
    // others the mesh section is hidden and not updated.
    const bool corners = usesHomography(layer.shape->kind);
    mesh_->setVisible(corners);
    if (corners) mesh_->show(shown);
    modulation_->setLayerId(layer.id);
    mask_->show(shown);
    fillOutput_->setVisible(corners);
}

// Passes the language on to the sections that wait to be told. The effects editor is left out
// because it retranslates itself when it is shown or gets a new parent.
void LayerProperties::retranslate(const AppLocalizations& l10n) {
    banner_->retranslate(l10n);
    header_->retranslate(l10n);
    name_->retranslate(l10n);
    opacity_->setLabel(l10n.propOpacity());
    colour_->setText(l10n.propertiesChangeColor());
    content_->retranslate(l10n);
    shape_->retranslate(l10n);
    vertices_->retranslate(l10n);
    effectsHeading_->setText(l10n.propertiesEffects());
    mesh_->retranslate(l10n);
    mask_->retranslate(l10n);
    fillOutput_->setText(l10n.propertiesFillOutput());
}

}  // namespace brivon
