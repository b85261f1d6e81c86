/*
 * Starts the whole app in an engine and checks what the host, the log and the widget tree show of
 * it. Most tests build a MainEngine, which sets the stored language and clears the projects
 * folder, then call start() before touching root() or container(). From there they act as the host
 * on its channels or write to notifiers, and wait with runUntil where the effect arrives through
 * the event loop. Two tests need no engine: one watches usage events on a bare container, the
 * other checks the version text.
 */
#include "MainEngine.h"

#include "../media/MediaTestSupport.h"
#include "LogCapture.h"
#include "analytics/Analytics.h"
#include "analytics/AnalyticsObserver.h"
#include "show/OutputModeNotifier.h"
#include "show/RecordingNotifier.h"
#include "editor/screen/EditorScreen.h"
#include "home/ProjectListArea.h"
#include "home/ProjectTile.h"
#include "home/ProjectsScreen.h"
#include "project/CurrentProjectNotifier.h"
#include "shell/Navigator.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "project/ProjectStore.h"
#include "settings/SettingsNotifier.h"
#include "shell/AppRouter.h"
#include "platform/AppVersion.h"
#include "theme/BrivonColors.h"

#include <QLabel>
#include <QLoggingCategory>

using namespace brivon;
using brivon::testing::MainEngine;
using brivon::testing::runUntil;

namespace {

// Gives an empty list while the home page or its project list does not exist yet, so it can be
// polled from runUntil without a check beforehand.
QStringList projectNames(const BrivonApp& root) {
    QStringList names;
    const auto* home = root.findChild<ProjectsScreen*>();
    if (!home || !home->projectList()) return names;
    for (const ProjectTile* tile : home->projectList()->tiles()) names << tile->project()->name;
    return names;
}

// The start-up steps logged so far, in the order they ran.
QStringList startupSteps(const brivon::testing::LogCapture& log) {
    static const QString prefix = QStringLiteral("[brivon] início: ");
    QStringList steps;
    for (const QString& line : log.lines())
        if (line.startsWith(prefix)) steps << line.mid(prefix.size());
    return steps;
}

// Compares the whole label text and does not ask whether the label is visible.
bool showsText(const QWidget& root, const QString& text) {
    for (const auto* label : root.findChildren<QLabel*>())
        if (label->text() == text) return true;
    return false;
}

}  // namespace

TEST(MainStartup, RunsItsStepsInOrderAndShowsTheThemedRootView) {
    // The steps are read back from log lines, so the category is switched on before the engine
    // starts; a step logged earlier would be missing from the list.
    QLoggingCategory::setFilterRules(QStringLiteral("brivon.startup.debug=true"));
    brivon::testing::LogCapture log;
    MainEngine main;
    main.start();

    // The media store was ready before the root view's display channel said "ready".
    const auto ready = main.display.callsOf(QStringLiteral("ready"));
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].arguments.value(QStringLiteral("mediaRoot")).asString(), documentsFolder());
    EXPECT_EQ(main.container().read(startupAppVersionProvider), QStringLiteral(BUILT_VERSION));
    EXPECT_TRUE(main.container().read(analyticsProvider)->isStarted());
    const QStringList beforeFirstFrame{
        QStringLiteral("armazenamento de mídia em ") + documentsFolder(),
        QStringLiteral("versão " BUILT_VERSION),
        QStringLiteral("container de estado criado"),
        QStringLiteral("limpeza de gravações interrompidas iniciada"),
        QStringLiteral("análise de uso iniciada"),
        QStringLiteral("notificações iniciadas"),
        QStringLiteral("view raiz montada"),
        QStringLiteral("roteador de links definido"),
    };
    // The comparison is exact, so it also proves that the links listener has not been logged yet.
    EXPECT_EQ(startupSteps(log), beforeFirstFrame);

    // The links listener starts only once the first frame is painted.
    brivon::testing::HostMethodChannel links(main.engine.hostMessenger(), QStringLiteral("kel_platform/links"));
    // With no handler on the channel yet, the call is answered as not implemented; the same call
    // succeeds once events have been drained below.
    EXPECT_TRUE(links.invoke(QStringLiteral("onLink"), QStringLiteral("/settings")).isNotImplemented());

    BrivonApp& root = *main.root();
    EXPECT_EQ(root.palette().color(QPalette::Window).rgba(), brivonColors::pageBackground);
    root.resize(640, 400);
    const QImage shown = root.grab().toImage();
    // The row is counted from the image's own height, because a scaled display makes the grabbed
    // image taller than the 400 set on the widget.
    EXPECT_EQ(shown.pixel(4, shown.height() - 4), brivonColors::pageBackground);

    // Delivers the first paint and the work queued behind it, which is where the links listener
    // starts.
    brivon::testing::drainEvents();
    EXPECT_TRUE(links.invoke(QStringLiteral("onLink"), QStringLiteral("/settings")).isSuccess());
    EXPECT_EQ(startupSteps(log), beforeFirstFrame + QStringList{QStringLiteral("ouvinte de links iniciado")});
    // Filter rules hold for the whole process, so the one set above is taken back for the tests
    // that follow.
    QLoggingCategory::setFilterRules(QString());

    // A link the app's router does not take reaches the fallback, once.
    QList<QUrl> fallen;
    openLinkInAppOr(main.container(), QUrl("https://example.org/page"), [&](const QUrl& link) { fallen << link; });
    EXPECT_EQ(fallen, QList<QUrl>{QUrl("https://example.org/page")});
}

TEST(MainStartup, EditorChangesBecomeUsageEvents) {
    // Keeps the event names in order and drops their properties, which this test does not compare.
    class RecordingAnalytics : public Analytics {
    public:
        QStringList events;
        void track(const QString& name, const QVariantMap&) override { events << name; }
    };
    auto analytics = std::make_shared<RecordingAnalytics>();
    auto observer = std::make_shared<AnalyticsObserver>();
    state::Container container({analyticsProvider.overrideWithValue(analytics)}, {observer});
    // The container takes the observer in its constructor, so the observer can only be given a way
    // back to the container afterwards. The lambda looks the analytics up when called.
    observer->setAnalytics([&container] { return container.read(analyticsProvider); });

    auto& mode = container.notifier(outputModeProvider);
    mode.set(OutputMode::testPattern);
    // Repeating the same mode is no change and gives no second event. Going to normal gives none
    // either, so the four writes leave two events, and the two recording toggles leave one.
    mode.set(OutputMode::testPattern);
    mode.set(OutputMode::normal);
    mode.set(OutputMode::blackout);
    auto& recording = container.notifier(recordingProvider);
    recording.toggle();
    recording.toggle();
    EXPECT_EQ(analytics->events, (QStringList{"output.test_pattern", "output.blackout", "keyframe.record"}));
}

TEST(MainStartup, VersionJoinsTheBuildNumber) {
    // An empty build number adds no plus sign, and unknown package information stays unknown
    // instead of becoming an empty version.
    EXPECT_EQ(appVersionOf(PackageInfo{"1.2.0", ""}), "1.2.0");
    EXPECT_EQ(appVersionOf(PackageInfo{"1.2.0", "45"}), "1.2.0+45");
    EXPECT_EQ(appVersionOf(std::nullopt), std::nullopt);
}

TEST(MainStartup, LanguageFollowsTheSettingsAndRebuildsTheHome) {
    MainEngine main(QStringLiteral("it"));
    main.start();
    BrivonApp& root = *main.root();
    // The stored language is applied after the first build, so the root may still show another one
    // when start() returns.
    ASSERT_TRUE(runUntil([&] { return root.language() == Language::it; }));
    EXPECT_EQ(main.container().read(l10nProvider)->language(), Language::it);
    EXPECT_TRUE(runUntil([&] { return showsText(root, "Ancora nessun progetto"); }));

    main.container().notifier(settingsProvider).setLocale(Language::es);
    EXPECT_EQ(main.container().read(l10nProvider)->language(), Language::es);
    // Checked without waiting: the new texts must be on the page by the time setLocale returns.
    EXPECT_TRUE(showsText(root, "Aún no hay proyectos"));

    // The views below the root read the set the root installed, the same one code without a view reads.
    const auto* home = root.findChild<ProjectsScreen*>();
    ASSERT_NE(home, nullptr);
    // Compares pointers, so equal texts in two separate sets would not pass.
    EXPECT_EQ(AppLocalizations::of(home), main.container().read(l10nProvider));
    // Still one scope after the language change, so changing it does not stack a new scope on the
    // old.
    EXPECT_EQ(root.findChildren<LocalizationScope*>().size(), 1);
}

TEST(MainStartup, ImportsTheProjectArchivesTheHostHandsOver) {
    // An archive made by the project archive code in another media root.
    brivon::testing::MediaRoot elsewhere;
    // This library and store work on their own media root, so the project reaches the app through
    // the archive alone.
    auto library = std::make_shared<MediaLibrary>(elsewhere.store());
    ProjectStore other(elsewhere.store(), library, [] { return brivon::testing::englishMessages(); });
    const ProjectPtr made = brivon::testing::await(other.create(QStringLiteral("Facade")));
    const QString archive = elsewhere.outside() + QStringLiteral("/Facade.brvn");
    brivon::testing::await(other.exportToFile(made->id, archive));

    MainEngine main;
    main.start();
    // The app says "ready" on the files channel itself; the test waits for that before handing
    // files over, as a host would.
    ASSERT_TRUE(main.files.waitForCall(QStringLiteral("ready")));
    auto* home = main.root()->findChild<ProjectsScreen*>();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(runUntil([&] { return showsText(*main.root(), "No projects yet"); }));

    // The second path does not exist, which makes its turn visible later as a notice on the home
    // page.
    const ui::ChannelValue::List paths{archive, elsewhere.outside() + QStringLiteral("/missing.brvn")};
    EXPECT_TRUE(main.files.invoke(QStringLiteral("openFiles"), paths).isSuccess());
    // The first archive is imported and opened in the editor; the second waits until it is left.
    const auto navigator = main.container().read(navigatorKeyProvider);
    ASSERT_TRUE(runUntil([&] { return qobject_cast<EditorScreen*>(navigator->top()) != nullptr; }));
    EXPECT_EQ(main.container().read(currentProjectProvider)->name, "Facade");
    // No notice yet shows that the second path has not been tried while the editor is open.
    EXPECT_TRUE(home->notice().isEmpty());
    navigator->pop();
    // Leaving the editor lets the queue go on to the missing file, whose failure is reported on
    // the home page.
    ASSERT_TRUE(runUntil([&] { return home->notice().startsWith("Could not open: "); }));
    EXPECT_EQ(main.container().read(currentProjectProvider), nullptr);
    // The failed import adds nothing: one project from two paths.
    ASSERT_TRUE(runUntil([&] { return projectNames(*main.root()) == QStringList{"Facade"}; }));

    // Archives that arrive while an editor is open bring the home page back first.
    main.files.invoke(QStringLiteral("openFiles"), ui::ChannelValue::List{archive});
    ASSERT_TRUE(runUntil([&] { return qobject_cast<EditorScreen*>(navigator->top()) != nullptr; }));
    // A QPointer turns null when its widget is deleted, so the first editor can be compared and
    // checked later whether or not it still exists.
    const QPointer<QWidget> first = navigator->top();
    main.files.invoke(QStringLiteral("openFiles"), ui::ChannelValue::List{archive});
    // An editor is already on top, so finding one is not enough; it has to be a different widget
    // from the first.
    ASSERT_TRUE(runUntil([&] {
        QWidget* top = navigator->top();
        return top != first.data() && qobject_cast<EditorScreen*>(top) != nullptr;
    }));
    EXPECT_TRUE(!first || !first->isVisible());
    navigator->pop();
    // The same archive was taken in three times and gives three projects, so importing never
    // merges with or replaces an earlier copy.
    EXPECT_TRUE(runUntil([&] { return projectNames(*main.root()).size() == 3; }));
}
