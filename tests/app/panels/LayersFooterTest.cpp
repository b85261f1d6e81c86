// The layers panel's footer: what it enables once the edited output has no layers left, however
// it got there, and its icon buttons read under the pointer, pressed and disabled.
#include "PickerTestSupport.h"

#include "show/DerivedScenes.h"
#include "editor/panels/LayerListView.h"
#include "editor/panels/LayersPanel.h"
#include "project/CurrentProjectNotifier.h"
#include "project/ProjectStore.h"
#include "theme/BrivonIcons.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include <cmath>
#include <functional>

using namespace brivon;
using namespace brivon::testing;

namespace {

class LayersFooter : public MediaFixture {
protected:
    void openPanel() {
        openProject("Stage");
        panel = new LayersPanel(container, &host);
        panel->resize(320, 600);
        showHost();
    }

    void openProject(const QString& name) {
        const ProjectPtr project = await(container.read(projectStoreProvider)->create(name));
        await(container.notifier(currentProjectProvider).open(project->id));
    }

    void addBlankLayer() {
        onNextPopup([](QWidget* sheet) { choose(sheet, "Blank layer"); });
        click(panel->addButton());
        ASSERT_TRUE(selection());
    }

    int rowOf(const QString& key) {
        const std::vector<LayerRow>& rows = panel->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].key() == key) return static_cast<int>(i);
        ADD_FAILURE() << "no row " << key.toStdString();
        return 0;
    }

    void tapBody(const QString& key) {
        LayerListView* list = panel->list();
        click(list->viewport(), list->partRect(rowOf(key), LayerRowDelegate::Part::body).center());
    }

    QPointer<LayersPanel> panel;
};

// What a path to an empty scene works with.
struct Reach {
    state::Container& container;
    LayersPanel& panel;
    std::function<void(const QString& key)> tapBody;
    std::function<void(const QString& name)> openProject;

    SceneNotifier& scene() { return container.notifier(sceneProvider); }
    QString selected() { return container.read(selectionProvider).value_or(QString()); }
};

struct EmptyPath {
    const char* name;
    std::function<void(Reach&)> walk;
};

// Every way the edited output comes to have no layers while something was selected on it.
const EmptyPath emptyPaths[] = {
    {"RemoveFromTheFooter", [](Reach& r) { click(r.panel.removeButton()); }},
    {"DeleteFromTheLayerMenu",
     [](Reach& r) {
         onNextPopup([](QWidget* sheet) { choose(sheet, "Delete layer"); });
         r.panel.openLayerMenu(r.selected());
     }},
    {"UndoOfTheBlankLayer", [](Reach& r) { r.scene().undo(); }},
    {"RedoOfARemove",
     [](Reach& r) {
         click(r.panel.removeButton());
         r.scene().undo();
         ASSERT_EQ(r.container.read(sceneProvider)->mappings.size(), 1u);
         r.scene().redo();
     }},
    {"EightyUndos",
     [](Reach& r) {
         for (int i = 1; i < 80; ++i) r.scene().addBlank();
         ASSERT_EQ(r.container.read(sceneProvider)->mappings.size(), 80u);
         for (int i = 0; i < 80; ++i) r.scene().undo();
     }},
    {"UndoOfASelectedFolder",
     [](Reach& r) {
         r.scene().undo();
         click(r.panel.newFolderButton());
         const QString folder = r.container.read(sceneProvider)->groups.front()->id;
         r.tapBody("g-" + folder);
         ASSERT_EQ(r.selected(), folder);
         ASSERT_TRUE(r.panel.removeButton()->isEnabled());
         r.scene().undo();
     }},
    {"RemoveOfASelectedFolderWithItsLayer",
     [](Reach& r) {
         click(r.panel.newFolderButton());
         const QString folder = r.container.read(sceneProvider)->groups.front()->id;
         r.tapBody("g-" + folder);
         click(r.panel.removeButton());
     }},
    {"MoveToAnotherOutput",
     [](Reach& r) {
         const QString layer = r.selected();
         r.scene().addOutput();
         r.scene().renameOutput("out-2", "Side");
         r.container.notifier(selectedOutputProvider).select("out-1");
         r.tapBody(layer);
         ASSERT_EQ(r.selected(), layer);
         onNextPopup([](QWidget* sheet) { choose(sheet, "Move to \"Side\""); });
         r.panel.openLayerMenu(layer);
         ASSERT_EQ(r.container.read(sceneProvider)->mappings.front()->outputId, "out-2");
     }},
    {"ANewOutput", [](Reach& r) { r.scene().addOutput(); }},
    {"AnotherProjectOpened", [](Reach& r) { r.openProject("Empty"); }},
};

class EmptiedScene : public LayersFooter, public ::testing::WithParamInterface<EmptyPath> {};

}  // namespace

TEST_P(EmptiedScene, DisablesDuplicateAndRemove) {
    openPanel();
    addBlankLayer();
    ASSERT_TRUE(panel->duplicateButton()->isEnabled());
    ASSERT_TRUE(panel->removeButton()->isEnabled());
    Reach reach{container, *panel, [this](const QString& key) { tapBody(key); },
                [this](const QString& name) { openProject(name); }};
    GetParam().walk(reach);
    drainEvents();
    ASSERT_TRUE(container.read(editorSceneProvider)->mappings.empty());
    EXPECT_TRUE(panel->emptyText()->isVisible());
    EXPECT_FALSE(panel->duplicateButton()->isEnabled());
    EXPECT_FALSE(panel->removeButton()->isEnabled());
    // What is still selected, if anything, is not reached through the footer.
    const ScenePtr before = scene();
    panel->removeButton()->click();
    panel->duplicateButton()->click();
    EXPECT_EQ(scene(), before);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, EmptiedScene, ::testing::ValuesIn(emptyPaths),
                         [](const ::testing::TestParamInfo<EmptyPath>& info) { return std::string(info.param.name); });

namespace {

// The relative luminance of a colour as the contrast of text is measured.
double luminance(QColor colour) {
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(QColor a, QColor b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The icon's best contrast against the button behind it, both read from the grab: the button at
// the middle of the gap left of the icon, the icon as its pixel that stands out most.
double iconContrast(const QImage& grab, const QSize& iconSize) {
    const QRect icon(QPoint((grab.width() - iconSize.width()) / 2, (grab.height() - iconSize.height()) / 2), iconSize);
    const QColor button = grab.pixelColor(icon.left() / 2, grab.height() / 2);
    double best = 1;
    for (int y = icon.top(); y <= icon.bottom(); ++y)
        for (int x = icon.left(); x <= icon.right(); ++x) best = std::max(best, contrast(grab.pixelColor(x, y), button));
    return best;
}

enum class Look { hovered, pressed, disabled };

const char* lookName(Look look) {
    switch (look) {
    case Look::hovered: return "hovered";
    case Look::pressed: return "pressed";
    case Look::disabled: return "disabled";
    }
    return "";
}

// Puts the button in the look as a user would (the pointer over it, pressed on it) or disables
// it, and answers its icon's contrast in a grab of the window around it; then lets go of it
// outside it, so it is not clicked, and moves the pointer to `away`. Saves the grab as `name`
// when BRIVON_SCREENSHOT_DIR names a folder.
double contrastWhen(Look look, QToolButton* button, QWidget& window, QWidget* away, const QString& name) {
    const QPoint centre = button->rect().center();
    if (look == Look::disabled) {
        button->setEnabled(false);
    } else {
        QTest::mouseMove(button, centre);
        EXPECT_TRUE(runUntil([&] { return button->underMouse(); }));
        if (look == Look::pressed) QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, centre);
    }
    drainEvents();
    // As the user sees it: the button over what lies behind it.
    const QImage grab = window.grab(QRect(button->mapTo(&window, QPoint(0, 0)), button->size())).toImage();
    if (const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOT_DIR"); !folder.isEmpty())
        grab.save(QStringLiteral("%1/%2-%3.png").arg(folder, name, QString::fromLatin1(lookName(look))));
    if (look == Look::pressed) QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(-20, -20));
    button->setEnabled(true);
    QTest::mouseMove(away, QPoint(5, 5));
    EXPECT_TRUE(runUntil([&] { return !button->underMouse(); }));
    return iconContrast(grab, button->iconSize());
}

constexpr Look everyLook[] = {Look::hovered, Look::pressed, Look::disabled};

}  // namespace

TEST_F(LayersFooter, IconsStayReadableHoveredPressedAndDisabled) {
    openPanel();
    addBlankLayer();
    const std::pair<const char*, QToolButton*> buttons[] = {{"New folder", panel->newFolderButton()},
                                                            {"Duplicate", panel->duplicateButton()},
                                                            {"Remove", panel->removeButton()}};
    for (const auto& [name, button] : buttons) {
        for (const Look look : everyLook) {
            SCOPED_TRACE(std::string(name) + " " + lookName(look));
            const ScenePtr before = scene();
            EXPECT_GE(contrastWhen(look, button, host, panel->list()->viewport(), "footer-" + QString::fromLatin1(name)), 3.0);
            EXPECT_EQ(scene(), before) << "the button was not clicked";
        }
    }
}

// Every look the theme gives tool buttons, with the white icons most of them carry.
TEST_F(LayersFooter, EveryToolButtonLookOfTheThemeKeepsItsIconReadable) {
    struct Kind {
        const char* name;
        std::vector<std::pair<const char*, QVariant>> properties;
        bool autoRaise;
        bool checked = false;
    };
    const Kind kinds[] = {{"icon", {{"iconButton", true}}, true},
                          {"icon-current", {{"iconButton", true}, {"current", true}}, true},
                          {"compact", {{"compact", true}}, true},
                          {"outlined", {{"outlined", true}}, false},
                          {"text", {{"textButton", true}}, false},
                          {"segment", {{"segment", QStringLiteral("middle")}}, false},
                          {"segment-checked", {{"segment", QStringLiteral("middle")}}, false, true},
                          {"flat", {}, true}};
    host.resize(600, 200);
    auto* away = new QWidget(&host);
    away->setGeometry(0, 100, 40, 40);
    std::vector<std::pair<const Kind*, QToolButton*>> buttons;
    for (const Kind& kind : kinds) {
        auto* button = new QToolButton(&host);
        for (const auto& [name, value] : kind.properties) button->setProperty(name, value);
        button->setAutoRaise(kind.autoRaise);
        button->setCheckable(kind.checked);
        button->setChecked(kind.checked);
        button->setIcon(brivonIcon(QStringLiteral("delete")));
        button->setIconSize(QSize(20, 20));
        button->setFixedSize(40, 40);
        button->move(10 + 50 * static_cast<int>(buttons.size()), 10);
        buttons.emplace_back(&kind, button);
    }
    showHost();
    for (const auto& [kind, button] : buttons)
        for (const Look look : everyLook) {
            SCOPED_TRACE(std::string(kind->name) + " " + lookName(look));
            EXPECT_GE(contrastWhen(look, button, host, away, "tool-" + QString::fromLatin1(kind->name)), 3.0);
        }
}
