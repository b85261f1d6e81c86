#include "HostMain.h"

#include "DisplayPlatform.h"
#include "MainWindow.h"
#include "channels/QuitSignals.h"
#include "files/LaunchArguments.h"
#include "files/ProjectsLock.h"
#include "files/SingleInstance.h"
#include "l10n/AppLocalizations.h"
#include "l10n/FixedTexts.h"
#include "output/OutputWindowManager.h"
#include "settings/PreferenceStore.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
#define BRIVON_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define BRIVON_LEAK_CHECKED 1
#endif
#endif
#ifdef BRIVON_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace brivon::host {

namespace {
// Made absolute here: the running instance has another current folder.
QStringList absolutePaths(const QStringList& paths) {
    QStringList absolute;
    for (const QString& path : paths) absolute.append(QFileInfo(path).absoluteFilePath());
    return absolute;
}

// The language the app will show: the one chosen in its settings, else the system's.
std::shared_ptr<const AppLocalizations> userLocalizations() {
    std::optional<Language> chosen;
    try {
        if (const auto code = PreferenceStore().text(QStringLiteral("locale"))) chosen = languageOfLocale(*code);
    } catch (const PreferenceStoreError&) {
    }
    return lookupAppLocalizations(languageCode(resolveLanguage(chosen, QLocale::system().uiLanguages())));
}

QString projectsInUseText(const ProjectsLock& lock) {
    const auto l10n = userLocalizations();
    if (lock.holderIsHere()) return l10n->projectsOpenOnThisComputer();
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(ProjectsLock::staleAfter).count();
    return l10n->projectsOpenOnComputer(lock.holderComputer(), static_cast<int>(minutes));
}

void showNotice(const QString& text) {
    QMessageBox::warning(nullptr, fixedTexts::productName, text);
}

// The application until its windows close; its exit code.
int runApplication(int argc, char** argv, ui::Entrypoints entrypoints, std::function<void(const QString&)> tellUser) {
    preferX11();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brivon"));
    QApplication::setApplicationName(QStringLiteral("Brivon"));
    QApplication::setApplicationVersion(QStringLiteral(BRIVON_VERSION " (" BRIVON_BUILD_NUMBER ")"));

    const LaunchArguments arguments = LaunchArguments::split(QApplication::arguments().mid(1));
    const QStringList paths = absolutePaths(arguments.paths);
    SingleInstance instance;
    switch (instance.forwardToRunning(paths + arguments.redirects)) {
    case SingleInstance::Outcome::handedOver:
        return 0;
    case SingleInstance::Outcome::failed:
        return 1;
    case SingleInstance::Outcome::runHere:
        break;
    }
    // The runtime folder is this session's alone: another session, or another computer with the
    // same home, finds the lock beside the projects. An instance that is ending lets it go soon.
    ProjectsLock projects;
    if (projects.acquire(std::chrono::seconds(3)) == ProjectsLock::Outcome::heldElsewhere) {
        (tellUser ? tellUser : showNotice)(projectsInUseText(projects));
        return 1;
    }

    int status = 0;
    {
        // A logout or Ctrl+C quits as closing the window does: what is pending is written first.
        // Caught from here on, so that one that comes while the windows are made waits for the
        // event loop instead of killing the program.
        QuitSignals quitSignals;
        OutputWindowManager outputs(entrypoints);
        MainWindow window(entrypoints, outputs);
        QObject::connect(&quitSignals, &QuitSignals::requested, &window, &QWidget::close);
        window.show();
        QObject::connect(&instance, &SingleInstance::launched, &window, [&](const QStringList& launchedWith) {
            const LaunchArguments launched = LaunchArguments::split(launchedWith);
            outputs.openFiles(launched.paths);
            window.openRedirects(launched.redirects);
            window.raise();
            window.activateWindow();
        });
        outputs.openFiles(paths);
        window.openRedirects(arguments.redirects);
        status = QApplication::exec();
    }
    return status;
}
}  // namespace

void runHost(int argc, char** argv, ui::Entrypoints entrypoints, std::function<void(const QString&)> tellUser) {
    const int status = runApplication(argc, argv, std::move(entrypoints), std::move(tellUser));
    // Everything of the program's own is written and closed by now. The static objects' teardown
    // would end Qt's sound back end, whose loop libpulse may still be busy in (it aborts then), or
    // free the loop a capture thread left behind waits in: the program ends without it.
    std::fflush(nullptr);
#ifdef BRIVON_LEAK_CHECKED
    // The sanitizer's leak check runs at the normal end, which this one skips.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}

}  // namespace brivon::host
