#include "MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brivon"));
    QApplication::setApplicationName(QStringLiteral("Brivon"));
    QApplication::setApplicationVersion(QStringLiteral(BRIVON_VERSION));

    brivon::host::MainWindow window;
    window.resize(1280, 800);
    window.show();
    return QApplication::exec();
}
