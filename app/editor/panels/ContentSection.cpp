/*
 * Builds the controls for what a layer shows and how it is placed, and keeps them in step with the
 * scene. show() copies the layer's state into the controls and remembers its id; edits go the
 * other way, to that id. Offsets and scale are stored as fractions but shown as percentages, so
 * each direction converts by 100. Texts come only from retranslate(), which also measures labels
 * and buttons again, as their widths depend on the language.
 */
#include "ContentSection.h"

#include "KeyframedRows.h"
#include "PropertiesParts.h"
#include "SwitchRow.h"
#include "show/SceneNotifier.h"
#include "editor/pickers/ApplyContentChoice.h"
#include "editor/pickers/ContentPicker.h"
#include "editor/timeline/RangeEditor.h"
#include "l10n/AppLocalizations.h"
#include "state/Container.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace brivon {

namespace {

// Inline labels after a keyframe diamond take at least this, and give up the rest to the slider.
constexpr int contentLabelMin = 60;
constexpr int contentLabelMax = 96;

bool contentAnimated(const QuadMapping& layer) {
    return std::ranges::any_of(std::array{AnimProp::contentX(), AnimProp::contentY(), AnimProp::contentScale(), AnimProp::contentRotation()},
                               [&](const AnimProp& prop) { return layer.isPropAnimated(prop); });
}

}  // namespace

ContentSection::ContentSection(state::Container& container, KeyframedRows& rows, QWidget* parent)
    : QWidget(parent), container_(container) {
    heading_ = sectionHeading(this);
    fill_ = panelButton(QStringLiteral("fill"), "tonal", this);
    connect(fill_, &QPushButton::clicked, this, &ContentSection::fill);
    range_ = panelButton(QStringLiteral("crop"), "outlined", this);
    // layerId_ is read at the click, so the same connection serves whichever layer is shown by
    // then.
    connect(range_, &QPushButton::clicked, this, [this] { editLayerRange(this, container_, layerId_); });
    lumaKey_ = new SwitchRow([this](bool on) { container_.notifier(sceneProvider).setLumaKey(layerId_, on); }, this);

    // Makes a row's setter, which turns the displayed number back into the stored one: 25 % with
    // factor 100 is stored as 0.25, and rotation uses factor 1 to keep its degrees.
    const auto value = [this](const AnimProp& prop, double factor) {
        return [this, prop, factor](const QString& id, double x) { container_.notifier(sceneProvider).setValue(id, prop, x / factor); };
    };
    x_ = rows.make(AnimProp::contentX(), {.min = -100, .max = 100, .unit = QStringLiteral("%"), .inlineLayout = true},
                   value(AnimProp::contentX(), 100), this);
    y_ = rows.make(AnimProp::contentY(), {.min = -100, .max = 100, .unit = QStringLiteral("%"), .inlineLayout = true},
                   value(AnimProp::contentY(), 100), this);
    scale_ = rows.make(AnimProp::contentScale(), {.min = 10, .max = 400, .unit = QStringLiteral("%"), .inlineLayout = true},
                       [this](const QString& id, double x) {
                           // The stored scale is held to 0.01 to 100, wider than the slider's 0.1
                           // to 4, and cannot reach zero; 250 % becomes 2.5.
                           container_.notifier(sceneProvider).setValue(id, AnimProp::contentScale(), std::clamp(x / 100, 0.01, 100.0));
                       },
                       this);
    rotation_ = rows.make(AnimProp::contentRotation(),
                          {.min = -180, .max = 180, .unit = QStringLiteral("°"), .inlineLayout = true},
                          value(AnimProp::contentRotation(), 1), this);
    center_ = panelButton(QStringLiteral("reset"), "text", this, brivonColors::primary);
    connect(center_, &QPushButton::clicked, this, [this] {
        container_.notifier(sceneProvider).setValues(layerId_, {{AnimProp::contentX(), 0},
                                   {AnimProp::contentY(), 0},
                                   {AnimProp::contentScale(), 1},
                                   {AnimProp::contentRotation(), 0}});
    });

    buttons_ = new QBoxLayout(QBoxLayout::LeftToRight);
    buttons_->setSpacing(8);
    buttons_->addWidget(fill_, 1);
    buttons_->addWidget(range_, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(heading_);
    column->addLayout(buttons_);
    column->addWidget(lumaKey_);
    for (ValueSlider* row : {x_, y_, scale_, rotation_}) column->addWidget(row);
    column->addWidget(center_, 0, Qt::AlignLeft);
}

void ContentSection::fill() {
    // The panel may move on to another layer or be destroyed before the picker returns. The choice
    // goes to the layer shown at the click, and container_ is touched only if the section still
    // exists.
    const QString layerId = layerId_;
    const QPointer<ContentSection> alive(this);
    const std::optional<ContentChoice> choice = showContentPicker(this, container_, false);
    if (alive && choice) applyContentChoice(container_, *choice, layerId);
}

void ContentSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Fonts and style sheets may settle only when Qt polishes the widget for showing, so widths
    // measured earlier may no longer fit.
    alignLabels();
}

void ContentSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeButtons();
}

void ContentSection::arrangeButtons() {
    // Side by side, each takes half the row.
    const int widest = std::max(fill_->sizeHint().width(), range_->sizeHint().width());
    // isHidden() tells whether the button itself was hidden, whereas isVisible() would also be
    // false before the panel is shown. Hints of 90 and 120 with spacing 8 need 248, so at 240 the
    // buttons stack.
    const bool sideBySide = range_->isHidden() || 2 * widest + buttons_->spacing() <= contentsRect().width();
    const auto direction = sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (buttons_->direction() != direction) buttons_->setDirection(direction);
}

void ContentSection::alignLabels() {
    int width = contentLabelMin;
    for (ValueSlider* row : {x_, y_, scale_, rotation_}) width = std::max(width, row->labelWidthHint());
    // Hints of 48, 52, 70 and 66 give all four rows 70; a widest of 110 is held to 96.
    for (ValueSlider* row : {x_, y_, scale_, rotation_}) row->setLabelWidth(std::min(width, contentLabelMax));
}

// shown.layer must not be null. This overload hides QWidget::show(), which has to be called by its
// qualified name on a ContentSection.
void ContentSection::show(const LayerShown& shown) {
    const QuadMapping& layer = *shown.layer;
    layerId_ = layer.id;
    // Visibility is set first because arrangeButtons() leaves a hidden range button out of
    // account.
    range_->setVisible(layerHasVideo(layer, shown.time));
    arrangeButtons();
    lumaKey_->setOn(layer.lumaKey);
    x_->setValue(shown.valueAt(AnimProp::contentX()) * 100);
    y_->setValue(shown.valueAt(AnimProp::contentY()) * 100);
    scale_->setValue(shown.valueAt(AnimProp::contentScale()) * 100);
    rotation_->setValue(shown.valueAt(AnimProp::contentRotation()));
    // Keyframes alone keep the button shown, even where the layer's content is the identity.
    center_->setVisible(!layer.content.isIdentity() || contentAnimated(layer));
}

void ContentSection::retranslate(const AppLocalizations& l10n) {
    heading_->setText(l10n.propertiesContent());
    fill_->setText(l10n.propertiesFill());
    range_->setText(l10n.propertiesRange());
    lumaKey_->setTexts(l10n.propertiesLumaKey(), l10n.propertiesLumaKeySubtitle());
    x_->setLabel(l10n.panelAxisX());
    y_->setLabel(l10n.panelAxisY());
    scale_->setLabel(l10n.propContentScale());
    rotation_->setLabel(l10n.propContentRotation());
    center_->setText(l10n.propertiesCenter());
    alignLabels();
    arrangeButtons();
}

}  // namespace brivon
