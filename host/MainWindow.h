#pragma once

#include "channels/HostChannels.h"
#include "channels/SignInRedirects.h"

#include "uiengine/Entrypoint.h"
#include "uiengine/UiEngine.h"

#include <QMainWindow>

#include <memory>

namespace brivon::host {

class OutputWindowManager;

// The application's main window. Building it starts the whole host: the app's main engine shown
// inside it, its frame from BRIVON_WINDOW, the output-window manager attached to the app and the
// host's channels. Closing it closes every output window and ends the application.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize minimumWindowSize{900, 600};
    static constexpr QSize defaultSize{1280, 800};

    MainWindow(const ui::Entrypoints& entrypoints, OutputWindowManager& outputs, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The main engine; not running when the app's "main" did not start.
    ui::UiEngine& engine() const { return *engine_; }
    // Sign-in redirects handed to the program, for the app.
    void openRedirects(const QStringList& redirects) { redirects_->open(redirects); }
    // True from the moment closing asked the app to write what is pending until it closes.
    bool isFlushingBeforeQuit() const { return flushing_ && !flushed_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyFrame(const QRect& frame);

    OutputWindowManager& outputs_;
    std::unique_ptr<ui::UiEngine> engine_;
    std::unique_ptr<HostChannels> channels_;
    std::unique_ptr<SignInRedirects> redirects_;
    std::unique_ptr<ui::MethodChannel> quit_;
    // The app was asked to write what is pending; the window closes once it answers.
    bool flushing_ = false;
    bool flushed_ = false;
};

}  // namespace brivon::host
