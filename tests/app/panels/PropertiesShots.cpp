// Pictures of the properties panel for looking at them: not part of ctest. In the editor's
// properties column (280 px, and its 520 px widest), and in the narrow editor's sheet (a
// 390 × 844 phone and an 800 × 600 window, 60 % of the height). The whole scrolling column is also
// saved at 280 px, in English and Portuguese.
// Usage: properties_shots <folder>
#include "show/SceneNotifier.h"
#include "show/SelectionNotifier.h"
#include "editor/panels/LayerProperties.h"
#include "editor/panels/PropertiesPanel.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "model/TextPaint.h"
#include "render/RenderContext.h"
#include "state/Container.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonTheme.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>

using namespace brivon;
using namespace std::chrono_literals;

namespace {

// The three layers differ so that each selection in main shows another side of the panel: l1 has a
// group, content transform, keyframes, mask, effects and mesh, l2 is a text with a triangle shape,
// l3 is locked. The ids must match the ones main selects.
ScenePtr showcase() {
    const auto layer = [](const QString& id, const QString& name) {
        return QuadMapping::make({.id = id, .name = name, .paint = ColorPaint::make(0xFF3366FF), .outputId = QStringLiteral("out-1")},
                                 QuadMapping::defaultCorners());
    };
    std::vector<Keyframe> keyframes{{.prop = AnimProp::opacity(), .time = 0s, .value = 1}, {.prop = AnimProp::opacity(), .time = 4s, .value = 0.3}};
    auto mask = LayerMask::make({.vertices = {Vertex{.p = {0.1, 0.1}}, Vertex{.p = {0.9, 0.1}}, Vertex{.p = {0.5, 0.9}}}, .feather = 24});
    std::vector<QuadMappingPtr> layers{
        layer("l1", "Front wall with a rather long name")
            ->copyWith({.groupId = QStringLiteral("pasta-1"),
                        .content = ContentTransform{.offset = {0.1, 0}, .scale = 1.5},
                        .keyframes = keyframes,
                        .mask = mask,
                        .effects = LayerEffects{.stroke = StrokeEffect{}, .shadow = ShadowEffect{}},
                        .mesh = MeshWarp::flat(4, 3)}),
        layer("l2", "Title")->copyWith({.shape = Shape::triangle({{0.5, 0.2}, {0.8, 0.8}, {0.2, 0.8}}),
                                        .paint = TextPaint::make({.text = "Hello"}),
                                        .groupId = QStringLiteral("pasta-1")}),
        layer("l3", "Locked")->copyWith({.locked = true})};
    // The group's id is the groupId that l1 and l2 carry, and main selects it as well, to picture
    // the panel for a folder.
    return Scene::defaultScene()->copyWith(
        {.mappings = layers, .groups = std::vector{LayerGroup::make({.id = "pasta-1", .name = "Stage"})}});
}

void grab(QWidget& widget, const QString& file) {
    widget.show();
    // Handling one layout or polish event can post further ones, so several rounds run before the
    // picture is taken.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    widget.grab().save(file);
}

// The whole scrolling column over the page colour the scroll area shows through.
QPixmap wholeColumn(QWidget& body) {
    // The size is the body's own and not that of the viewport, so parts scrolled out of sight are
    // in the picture too. The body must have been shown and laid out before, which grab() sees to.
    QPixmap picture(body.size());
    picture.fill(QColor::fromRgba(brivonColors::pageBackground));
    // DrawChildren without DrawWindowBackground leaves out the body's own background, so the fill
    // above stays visible between the controls.
    body.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    // This needs the QApplication above: applicationDirPath() relies on it, and the assets folder
    // is looked up beside the executable, not in the working directory.
    RenderContext::registerAssetFonts(QCoreApplication::applicationDirPath() + "/assets");
    for (const char* language : {"en", "pt"}) {
        // A fresh container for each language, declared outside the inner loop so that it outlives
        // every panel that is built on it.
        state::Container container;
        container.notifier(l10nProvider).setCurrent(lookupAppLocalizations(language));
        container.notifier(sceneProvider).load(showcase());
        // The sheet heights are 60 % of the window: 844 gives 506 and 600 gives 360. No layer or
        // group is called "none", so that entry pictures the panel with nothing to edit.
        const struct {
            const char* name;
            const char* select;
            QSize size;
        } shots[] = {{"column", "l1", {280, 900}},      {"column-wide", "l1", {520, 900}}, {"sheet-phone", "l1", {390, 506}},
                     {"sheet-window", "l1", {800, 360}}, {"text", "l2", {280, 900}},        {"locked", "l3", {280, 600}},
                     {"folder", "pasta-1", {280, 600}},  {"empty", "none", {280, 300}}};
        for (const auto& shot : shots) {
            container.notifier(selectionProvider).select(QString::fromLatin1(shot.select));
            QWidget host;
            LocalizationScope::install(host, lookupAppLocalizations(language));
            buildBrivonTheme().applyTo(host);
            host.resize(shot.size);
            // The host owns the panel and deletes it at the end of each round.
            auto* panel = new PropertiesPanel(container, &host);
            panel->resize(shot.size);
            grab(host, folder.filePath(QStringLiteral("%1-%2.png").arg(shot.name, language)));
            // The names are turned into strings because == on two const char* would compare
            // addresses. This has to follow grab(), which lays the column out.
            if (QString::fromLatin1(shot.name) == QLatin1String("column") || QString::fromLatin1(shot.name) == QLatin1String("text"))
                wholeColumn(*panel->layerPage()->body()).save(folder.filePath(QStringLiteral("%1-whole-%2.png").arg(shot.name, language)));
        }
    }
    return 0;
}
