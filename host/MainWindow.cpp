#include "MainWindow.h"

#include "WindowFrame.h"
#include "channels/ChannelNames.h"
#include "output/OutputWindowManager.h"

#include "l10n/FixedTexts.h"
#include "uiengine/EngineView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <optional>

namespace brivon::host {

MainWindow::MainWindow(const ui::Entrypoints& entrypoints, OutputWindowManager& outputs, QWidget* parent)
    : QMainWindow(parent), outputs_(outputs) {
    engine_ = std::make_unique<ui::UiEngine>(QStringLiteral("brivon"), entrypoints);
    try {
        engine_->run(ui::mainEntrypoint);
    } catch (const ui::UiEngineError& error) {
        // The window still opens, empty, so the host can be run and looked at on its own.
        qWarning().noquote() << "[brivon] o app não iniciou na engine principal:" << error.what();
    }

    // Without a requested frame the window system places the window.
    std::optional<QRect> frame;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (qEnvironmentVariableIsSet("BRIVON_WINDOW") && primary) {
        if (const auto requested = parseWindowFrame(qEnvironmentVariable("BRIVON_WINDOW"))) {
            frame = desktopRect(*requested, primary->geometry());
            // Again once the window system has decorated the window and settled its place.
            QTimer::singleShot(1000, this, [this, frame = *frame] { applyFrame(frame); });
        }
    }

    setCentralWidget(new ui::EngineView(*engine_));
    if (frame)
        applyFrame(*frame);
    else
        resize(defaultSize);
    setMinimumSize(minimumWindowSize);
    setWindowFlag(Qt::WindowFullscreenButtonHint, false);

    outputs_.attachMain(engine_->hostMessenger());
    channels_ = std::make_unique<HostChannels>(engine_->hostMessenger());
    redirects_ = std::make_unique<SignInRedirects>(engine_->hostMessenger());
    quit_ = std::make_unique<ui::MethodChannel>(channelNames::quit, engine_->hostMessenger());
    setWindowTitle(fixedTexts::productName);
}

MainWindow::~MainWindow() = default;

void MainWindow::applyFrame(const QRect& frame) {
    // The frame is the outer one, title bar included: the content gets what the decoration leaves.
    const QMargins decoration(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                              frameGeometry().right() - geometry().right(),
                              frameGeometry().bottom() - geometry().bottom());
    resize(frame.width() - decoration.left() - decoration.right(),
           frame.height() - decoration.top() - decoration.bottom());
    move(frame.topLeft());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The app writes the open project first (and asks what to do when that fails); the window
    // closes when it answers, whatever the answer.
    if (!flushed_ && engine_->isRunning()) {
        event->ignore();
        if (flushing_) return;
        flushing_ = true;
        quit_->invokeMethod(QStringLiteral("flush"), {}, [this](const ui::MethodReply&) {
            flushed_ = true;
            close();
        });
        return;
    }
    outputs_.closeAll();
    QMainWindow::closeEvent(event);
    // Queued behind the app's "displayDisconnected" calls, so that they still reach it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The main window never goes full-screen, whoever asks.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowFullScreen))
        QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~Qt::WindowFullScreen); });
}

}  // namespace brivon::host
