#pragma once

#include <QMainWindow>

namespace brivon::host {

// The application's main window: it hosts the app's views.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    static constexpr QSize minimumWindowSize{900, 600};
};

}  // namespace brivon::host
