#pragma once

#include "OutputFramePacer.h"
#include "OutputSink.h"
#include "OutputWindow.h"

#include "uiengine/ChannelValue.h"
#include "uiengine/Entrypoint.h"
#include "uiengine/MethodChannel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

namespace brivon::host {

// The host's one owner of output windows. It answers the app on the display channel (screens,
// opening and closing outputs, each output's state) and the files channel (project archives
// opened from the system), follows the screens, opens "out-1" by itself on the first external
// screen, and tells the app when an output connects, changes size or goes away; nothing is sent
// to the app before it says "ready". Main thread only. One per process in the program; tests
// make their own.
class OutputWindowManager : public QObject {
    Q_OBJECT
public:
    // The engines of outputs the app draws itself start from `entrypoints`.
    explicit OutputWindowManager(ui::Entrypoints entrypoints, QObject* parent = nullptr);
    ~OutputWindowManager() override;

    // Opens the display and files channels on the main engine's messenger, starts following the
    // screens, and opens "out-1" on the first external screen (or, with BRIVON_OUTPUT=1 and no
    // such screen, in a window one second later). Once.
    void attachMain(const ui::Messenger& messenger);

    // Paths of project archives the system asks the application to open. Only existing regular
    // files ending in ".brvn" pass; they reach the app as "openFiles" once it has said "ready" on
    // the files channel.
    void openFiles(const QStringList& paths);

    // Opens the output over the screen of that name, or in a window when no screen has it (or no
    // name is given). An output of that id that is open is closed first.
    void openWindow(const QString& outputId, const std::optional<QString>& displayId = std::nullopt);
    // Does nothing when that output is not open.
    void closeWindow(const QString& outputId);
    void closeAll();
    // Follows a change of the screens: tells the app, closes outputs whose screen is gone, and
    // puts "out-1" on a free external screen when it is not open.
    void screensChanged();

    QStringList outputIds() const;
    std::optional<QString> outputId(const QWidget* window) const;
    // The output's window; null when it is not open.
    OutputWindow* window(const QString& outputId) const;
    const QString& mediaRoot() const { return mediaRoot_; }
    bool isAppReady() const { return appReady_; }

private:
    struct Output {
        std::unique_ptr<OutputWindow> window;
        std::unique_ptr<OutputSink> sink;
        ui::ChannelValue::Map connected;
        std::optional<QString> screenName;
    };

    void handleDisplayCall(const ui::MethodCall& call, const ui::MethodResponder& respond);
    void handleFilesCall(const ui::MethodCall& call, const ui::MethodResponder& respond);
    void appReady(const ui::ChannelValue& arguments);
    void setScene(const ui::ChannelValue& arguments);
    void sendFiles();
    // Once the app is ready; before that, nothing.
    void sendToApp(const QString& method, const ui::ChannelValue& arguments = {});
    // The last state the app set for the output, when it set one.
    void sendLastScene(const QString& outputId, OutputSink& sink) const;

    // The GPU sink when the preference "nativeOutput" allows it and it can be made, else the
    // UI-engine sink.
    std::unique_ptr<OutputSink> makeSink(const QString& outputId);
    std::unique_ptr<OutputSink> makeGpuSink(const QString& outputId);
    // Wires a sink that has just become the output's.
    void adopt(const QString& outputId, OutputSink& sink);
    // The output's GPU sink could not draw: the app draws it instead.
    void fallBackToAppDrawn(const QString& outputId, const OutputSink* failed);
    void placeWindow(OutputWindow& window, qsizetype openCount);
    void logOpened(const QString& outputId, const std::optional<QString>& displayId, const QWidget& window);
    void reportSize(const QString& outputId, bool onlyWhenChanged = false);
    void followScreen(QScreen* screen);
    void scheduleScreensChanged();

    ui::Entrypoints entrypoints_;
    QString mediaRoot_;
    std::unique_ptr<ui::MethodChannel> displayChannel_;
    bool appReady_ = false;
    std::map<QString, std::unique_ptr<Output>> outputs_;
    // Output id → the last state text the app set, kept while the output is closed.
    std::map<QString, QString> lastScenes_;
    std::unique_ptr<ui::MethodChannel> filesChannel_;
    bool filesReady_ = false;
    QStringList pendingFiles_;
    bool screensChangePending_ = false;
    // Frames of the outputs the host draws itself.
    OutputFramePacer pacer_;
};

}  // namespace brivon::host
