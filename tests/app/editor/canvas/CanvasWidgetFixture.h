#pragma once

#include "CanvasTestSupport.h"
#include "TestSupport.h"

#include "show/CanvasTransform.h"
#include "editor/canvas/MappingCanvas.h"
#include "l10n/LocalizationScope.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTest>

#include <vector>

namespace brivon::testing {

// A 960 × 540 canvas view in English over the edited scene; one output pixel of a 1920 × 1080
// output is half a screen pixel.
class CanvasWidgetFixture : public EditorFixture {
protected:
    CanvasWidgetFixture() {
        useLanguage("en");
        LocalizationScope::install(host, lookupAppLocalizations("en"));
        host.resize(960, 540);
    }
    ~CanvasWidgetFixture() override {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(widget) || qobject_cast<QDialog*>(widget)) widget->close();
    }

    // Loads the layers on out-1 at the resolution, nothing selected, with an empty history.
    void loadOn(const QSizeF& resolution, std::vector<QuadMappingPtr> layers) {
        const ScenePtr scene = Scene::defaultScene()->copyWith({.mappings = std::move(layers)});
        controller().load(scene->updateOutput(scene->outputs.front()->copyWith({.resolution = resolution})));
        container.notifier(selectionProvider).select(std::nullopt);
    }

    MappingCanvas& showCanvas() {
        canvas = new MappingCanvas(container, &host);
        canvas->resize(960, 540);
        host.show();
        drainEvents();
        return *canvas;
    }

    QPoint at(double x, double y) const { return at(QPointF(x, y)); }
    QPoint at(const QPointF& p) const { return canvas->geometry().toLocal(p).toPoint(); }
    QMatrix4x4 view() { return container.read(canvasTransformProvider)->matrix(); }
    void setView(const QMatrix4x4& matrix) { container.read(canvasTransformProvider)->setMatrix(matrix); }

    QMenu* visibleMenu() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible()) return menu;
        return nullptr;
    }
    std::vector<QString> menuTexts(QMenu* menu) {
        std::vector<QString> texts;
        for (QAction* action : menu->actions()) texts.push_back(action->text());
        return texts;
    }

    // A mouse drag along normalised points, all placed before the view may move: a press at the
    // first, one move to each of the others, `held` while the button is still down, a release.
    template <class Held = void (*)()>
    void drag(const std::vector<QPointF>& path, Held held = [] {}) {
        std::vector<QPoint> pixels;
        for (const QPointF& p : path) pixels.push_back(at(p));
        QTest::mousePress(canvas, Qt::LeftButton, {}, pixels.front());
        for (std::size_t i = 1; i < pixels.size(); ++i) QTest::mouseMove(canvas, pixels[i]);
        held();
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, pixels.back());
    }

    QWidget host;
    MappingCanvas* canvas = nullptr;
};

}  // namespace brivon::testing
