#include "HostMain.h"

#include "DisplayPlatform.h"
#include "MainWindow.h"
#include "channels/QuitSignals.h"
#include "files/LaunchArguments.h"
#include "files/SingleInstance.h"
#include "output/OutputWindowManager.h"

#include <QApplication>
#include <QFileInfo>

namespace brivon::host {

namespace {
// Made absolute here: the running instance has another current folder.
QStringList absolutePaths(const QStringList& paths) {
    QStringList absolute;
    for (const QString& path : paths) absolute.append(QFileInfo(path).absoluteFilePath());
    return absolute;
}
}  // namespace

int runHost(int argc, char** argv, ui::Entrypoints entrypoints) {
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

    // A logout or Ctrl+C quits as closing the window does: what is pending is written first.
    // Caught from here on, so that one that comes while the windows are made waits for the event
    // loop instead of killing the program.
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
    return QApplication::exec();
}

}  // namespace brivon::host
