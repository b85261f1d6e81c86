/*
 * Puts the engine's surface in a layout without margins, which makes it a child of the view; the
 * destructor must unparent it, or QWidget would delete it with the view's children.
 */
#include "uiengine/EngineView.h"

#include "uiengine/UiEngine.h"

#include <QVBoxLayout>

namespace brivon::ui {

EngineView::EngineView(UiEngine& engine, QWidget* parent) : QWidget(parent), surface_(engine.surface()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (surface_) {
        layout->addWidget(surface_);
        surface_->show();
    }
}

EngineView::~EngineView() {
    if (!surface_) return;
    surface_->hide();
    surface_->setParent(nullptr);
}

}  // namespace brivon::ui
