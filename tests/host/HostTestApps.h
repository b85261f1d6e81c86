#pragma once

#include "uiengine/Entrypoint.h"
#include "uiengine/MessageChannel.h"
#include "uiengine/MethodChannel.h"

#include <QColor>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

// Small apps that stand in for the real app library in the host's tests.
namespace brivon::testing {

// What the test apps saw, from outside.
struct AppTrace {
    std::vector<QString> outputsStarted;  // "engine name · entrypoint"
    std::vector<QString> outputsDisposed;
    std::vector<QString> outputMessages;  // "engine name: text"
    std::vector<ui::MethodCall> displayCalls;  // from the host, in order
    std::vector<ui::MethodCall> filesCalls;

    std::vector<QString> displayMethods() const {
        std::vector<QString> methods;
        for (const auto& call : displayCalls) methods.push_back(call.method);
        return methods;
    }
};

class ColourOutputApp;
// The running output apps by engine name.
using OutputApps = std::map<QString, ColourOutputApp*>;

// An output app that fills its engine's surface with the colour named by each text it receives
// ("#00ff00", "red"), after saying "ready".
class ColourOutputApp : public ui::AppInstance {
public:
    ColourOutputApp(const ui::AppContext& context, AppTrace& trace, OutputApps& running)
        : name_(context.engineName),
          trace_(trace),
          running_(running),
          channel_(QStringLiteral("app.brivon/output"), context.messenger) {
        running_[name_] = this;
        if (context.surface) {
            canvas_ = new QWidget;
            canvas_->setAutoFillBackground(true);
            auto* layout = new QVBoxLayout(context.surface);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(canvas_);
        }
        channel_.setMessageHandler([this](QString text, ui::MessageResponder respond) {
            trace_.outputMessages.push_back(name_ + ": " + text);
            if (canvas_ && QColor::isValidColorName(text)) {
                QPalette palette = canvas_->palette();
                palette.setColor(QPalette::Window, QColor::fromString(text));
                canvas_->setPalette(palette);
            }
            respond.reply(QString());
        });
        channel_.send(QStringLiteral("ready"));
        trace_.outputsStarted.push_back(name_ + " · " + context.entrypoint);
    }
    ~ColourOutputApp() override {
        trace_.outputsDisposed.push_back(name_);
        if (running_[name_] == this) running_.erase(name_);
    }

    // Sends a text to the host, as an output app may at any time.
    void say(const QString& text, ui::MessageChannel::ReplyCallback onReply = {}) { channel_.send(text, std::move(onReply)); }

private:
    QString name_;
    AppTrace& trace_;
    OutputApps& running_;
    ui::MessageChannel channel_;
    QWidget* canvas_ = nullptr;  // owned by the surface
};

// A main app that records every call the host makes on the display and files channels and
// answers it with null; tests call the host through its channels.
class RecordingMainApp : public ui::AppInstance {
public:
    RecordingMainApp(const ui::AppContext& context, AppTrace& trace)
        : display(QStringLiteral("app.brivon/display"), context.messenger),
          files(QStringLiteral("app.brivon/files"), context.messenger),
          surface(context.surface) {
        display.setMethodCallHandler([&trace](ui::MethodCall call, ui::MethodResponder respond) {
            trace.displayCalls.push_back(std::move(call));
            respond.success();
        });
        files.setMethodCallHandler([&trace](ui::MethodCall call, ui::MethodResponder respond) {
            trace.filesCalls.push_back(std::move(call));
            respond.success();
        });
    }

    ui::MethodChannel display;
    ui::MethodChannel files;
    QWidget* surface;
};

// "main" and "outputMain" of the test apps; `mainApp` and `outputApps` point at the running ones.
struct TestApps {
    AppTrace trace;
    RecordingMainApp* mainApp = nullptr;
    OutputApps outputApps;
    // Makes "outputMain" fail, as an app whose media store cannot start.
    bool outputFails = false;

    ui::Entrypoints entrypoints() {
        return {
            {ui::mainEntrypoint,
             [this](const ui::AppContext& context) {
                 auto app = std::make_unique<RecordingMainApp>(context, trace);
                 mainApp = app.get();
                 return std::unique_ptr<ui::AppInstance>(std::move(app));
             }},
            {ui::outputEntrypoint,
             [this](const ui::AppContext& context) {
                 if (outputFails) throw std::runtime_error("[media] pasta de documentos indisponível");
                 return std::unique_ptr<ui::AppInstance>(std::make_unique<ColourOutputApp>(context, trace, outputApps));
             }},
        };
    }
};

}  // namespace brivon::testing
