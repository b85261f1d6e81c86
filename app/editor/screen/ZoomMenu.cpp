/*
 * Shows the canvas zoom on a toolbar button and changes it from a slider, preset entries or the
 * fit entry. Those controls all go through apply, which writes a new matrix to the shared canvas
 * transform; the transform's change signal then runs refresh, which updates the button and the
 * slider. Zooming done elsewhere on that transform therefore shows up here too. The view toggles
 * bypass this path and call the view settings notifier.
 */
#include "ZoomMenu.h"

#include "ToolbarButton.h"
#include "ToolbarFigures.h"
#include "show/CanvasTransform.h"
#include "show/ViewSettingsNotifier.h"
#include "widgets/ValueSlider.h"
#include "l10n/AppLocalizations.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

constexpr int zoomSliderWidth = 280;

}  // namespace

ZoomMenu::ZoomMenu(state::Container& container, bool withToggles, std::function<QPointF()> pivot, QWidget* parent)
    : QObject(parent), container_(container), withToggles_(withToggles), pivot_(std::move(pivot)) {
    button_ = toolbarMenuButton(false, parent);
    // toolbarMenuButton marks a non-compact button as outlined; an invalid QVariant removes that
    // property so that the text button style can take its place.
    setStyleProperty(*button_, "outlined", QVariant());
    setStyleProperty(*button_, "textButton", true);
    button_->setObjectName(QStringLiteral("zoomMenu"));
    button_->setIcon(brivonIcon(QStringLiteral("zoom-in")));
    connect(button_->menu(), &QMenu::aboutToShow, this, &ZoomMenu::fill);
    transformConnection_ = connect(container_.read(canvasTransformProvider).get(), &CanvasTransform::changed, this, &ZoomMenu::refresh);
    refresh();
}

ZoomMenu::~ZoomMenu() = default;

void ZoomMenu::refresh() {
    const double zoom = canvasZoomOf(container_.read(canvasTransformProvider)->matrix());
    button_->setText(toolbarFigures::zoomText(zoom));
    button_->setAccessibleName(button_->text());
    // There is no slider until the menu has been filled for the first time.
    if (slider_) slider_->setValue(zoom * 100);
}

void ZoomMenu::apply(double zoom) {
    // NaN would pass through std::clamp unchanged and end up in the matrix.
    if (!std::isfinite(zoom)) return;
    const auto transform = container_.read(canvasTransformProvider);
    // The same range as the slider's 10 to 1000 percent.
    const double limited = std::clamp(zoom, 0.1, 10.0);
    // The pivot is asked for on each call, so it follows a resized view; without a pivot function,
    // the fixed point (400, 300) is used.
    transform->setMatrix(toolbarFigures::zoomedMatrix(transform->matrix(), limited, pivot_ ? pivot_() : QPointF(400, 300)));
}

QMenu* ZoomMenu::fill() {
    QMenu* menu = button_->menu();
    menu->clear();
    // Clearing the menu deletes the slider's action and with it the holder and slider, so the old
    // pointer must not stay for refresh to use.
    slider_ = nullptr;
    const auto l10n = AppLocalizations::of(button_);
    const double zoom = canvasZoomOf(container_.read(canvasTransformProvider)->matrix());

    auto* sliderItem = new QWidgetAction(menu);
    auto* holder = new QWidget(menu);
    holder->setFixedWidth(zoomSliderWidth);
    // The slider works in percent and the rest in factors: 150 on the slider calls apply(1.5).
    slider_ = new ValueSlider({.label = l10n->zoomSliderLabel(), .min = 10, .max = 1000, .unit = QStringLiteral("%"), .decimals = 0},
                              zoom * 100, [this](double percent) { apply(percent / 100); }, nullptr, holder);
    // The holder has no layout, so the slider is placed by hand with 8 pixels free on each side:
    // 280 − 16 leaves 264.
    slider_->setGeometry(8, 0, zoomSliderWidth - 16, slider_->sizeHint().height());
    holder->setFixedHeight(slider_->sizeHint().height());
    sliderItem->setDefaultWidget(holder);
    menu->addAction(sliderItem);

    // Zoom 1 makes zoomedMatrix return the identity, which also drops the pan.
    connect(menu->addAction(l10n->zoomFitToScreen()), &QAction::triggered, this, [this] { apply(1); });
    for (const double preset : toolbarFigures::zoomPresets) {
        QAction* item = menu->addAction(toolbarFigures::zoomText(preset));
        item->setCheckable(true);
        // The zoom is read back from a matrix of floats, so an exact comparison could miss; 1.004
        // still ticks 100%.
        item->setChecked(std::abs(zoom - preset) < 0.01);
        connect(item, &QAction::triggered, this, [this, preset] { apply(preset); });
    }
    if (withToggles_) {
        menu->addSeparator();
        const ViewSettings view = container_.read(viewSettingsProvider);
        // The entries keep this reference after fill returns, so the notifier has to outlive them.
        ViewSettingsNotifier& settings = container_.notifier(viewSettingsProvider);
        const auto toggle = [&](const QString& text, bool on, ViewSettings (ViewSettingsNotifier::*flip)()) {
            QAction* item = menu->addAction(text);
            item->setCheckable(true);
            item->setChecked(on);
            // The menu stays open: the entry flips its flag and its tick.
            connect(item, &QAction::triggered, this, [&settings, flip] { (settings.*flip)(); });
            // StayOpenMenu looks for this property when an entry is clicked or confirmed by key.
            item->setProperty("keepsMenuOpen", true);
        };
        toggle(l10n->editorRulersToggle(), view.rulers, &ViewSettingsNotifier::toggleRulers);
        toggle(l10n->editorGridToggle(), view.grid, &ViewSettingsNotifier::toggleGrid);
        toggle(l10n->editorCheckerToggle(), view.checker, &ViewSettingsNotifier::toggleChecker);
    }
    return menu;
}

}  // namespace brivon
