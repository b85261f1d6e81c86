#include "MainWindow.h"

#include "l10n/FixedTexts.h"

#include <QLabel>

namespace brivon::host {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(fixedTexts::productName);
    setMinimumSize(minimumWindowSize);
    auto* home = new QLabel(fixedTexts::productName, this);
    home->setAlignment(Qt::AlignCenter);
    setCentralWidget(home);
}

}  // namespace brivon::host
