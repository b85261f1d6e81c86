#pragma once

#include "CanvasTestSupport.h"
#include "TestSupport.h"

#include "show/CanvasTransform.h"
#include "editor/canvas/MappingCanvas.h"
#include "editor/canvas/Ruler.h"
#include "editor/canvas/ToolPalette.h"
#include "l10n/LocalizationScope.h"
#include "theme/BrivonTheme.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QWidget>

namespace brivon::testing {

// Saves a picture as NAME.png in the folder BRIVON_SCREENSHOTS names, when it names one.
inline void saveShot(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    image.save(folder + QStringLiteral("/") + name + QStringLiteral(".png"));
}

// The editor's canvas area as the editor screen will lay it out: the tool palette at the left,
// the rulers along the canvas's top and left edges, the canvas filling the rest.
class CanvasScreen : public QWidget {
public:
    explicit CanvasScreen(state::Container& container) : container_(container) {
        LocalizationScope::install(*this, container.read(l10nProvider));
        buildBrivonTheme().applyTo(*this);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(8);
        palette = new ToolPalette(container, this);
        row->addWidget(palette, 0, Qt::AlignTop);
        auto* area = new QGridLayout;
        area->setSpacing(0);
        auto* corner = new QWidget(this);
        corner->setFixedSize(22, 22);
        corner->setStyleSheet("background: #111114;");
        top = new Ruler(true, this);
        left = new Ruler(false, this);
        canvas = new MappingCanvas(container, this);
        area->addWidget(corner, 0, 0);
        area->addWidget(top, 0, 1);
        area->addWidget(left, 1, 0);
        area->addWidget(canvas, 1, 1);
        row->addLayout(area, 1);
        QObject::connect(container.read(canvasTransformProvider).get(), &CanvasTransform::changed, this, [this] { placeRulers(); });
    }

    void placeRulers() {
        const CanvasGeometry geometry = canvas->geometry();
        const QSizeF resolution = container_.read(sceneProvider)->resolution();
        top->setInput(resolution.width(), geometry.canvasSize().width(), Ruler::matrixFor(geometry, QPointF(0, -22)));
        left->setInput(resolution.height(), geometry.canvasSize().height(), Ruler::matrixFor(geometry, QPointF(-22, 0)));
    }

    // Lays out, paints and saves the window as the user sees it when BRIVON_SCREENSHOTS names a
    // folder.
    QImage shoot(const QString& name) {
        drainEvents();
        placeRulers();
        runUntil([] { return false; }, std::chrono::milliseconds(150));
        const QImage image = grab().toImage();
        saveShot(image, name);
        return image;
    }

    ToolPalette* palette;
    Ruler* top;
    Ruler* left;
    MappingCanvas* canvas;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        placeRulers();
    }

private:
    state::Container& container_;
};

}  // namespace brivon::testing
