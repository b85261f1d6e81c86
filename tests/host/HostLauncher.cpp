// The host program with small test apps: the main app says "ready" on the display, files and
// sign-in channels and prints every call the host makes; receiving a file named "close.brvn" makes it
// close the main window, as a user would. Output apps print when they start and end. What the host
// would tell the user in a message box is printed as "notice <text>".
#include "HostMain.h"

#include "uiengine/MethodChannel.h"

#include <QTimer>
#include <QWidget>

#include <iostream>

namespace {

using namespace brivon;

void print(const QString& line) {
    std::cout << line.toStdString() << std::endl;
}

class LauncherMainApp : public ui::AppInstance {
public:
    explicit LauncherMainApp(const ui::AppContext& context)
        : display_(QStringLiteral("app.brivon/display"), context.messenger),
          files_(QStringLiteral("app.brivon/files"), context.messenger),
          auth_(QStringLiteral("app.brivon/auth"), context.messenger) {
        display_.setMethodCallHandler([](const ui::MethodCall& call, const ui::MethodResponder& respond) {
            print("display " + call.method + " " + call.arguments.value("outputId").asString().value_or(""));
            respond.success();
        });
        files_.setMethodCallHandler([surface = context.surface](const ui::MethodCall& call,
                                                                const ui::MethodResponder& respond) {
            QStringList paths;
            for (const auto& path : call.arguments.list()) paths.append(path.asString().value_or("?"));
            print("files " + call.method + " " + paths.join('|'));
            respond.success();
            if (std::any_of(paths.begin(), paths.end(), [](const QString& p) { return p.endsWith("/close.brvn"); }))
                QTimer::singleShot(0, surface, [surface] { surface->window()->close(); });
        });
        auth_.setMethodCallHandler([](const ui::MethodCall& call, const ui::MethodResponder& respond) {
            print("auth " + call.method + " " + call.arguments.asString().value_or("?"));
            respond.success();
        });
        display_.invokeMethod("ready", ui::ChannelValue::Map{{"mediaRoot", ""}}, {});
        files_.invokeMethod("ready", {}, {});
        auth_.invokeMethod("ready", {}, {});
    }

private:
    ui::MethodChannel display_;
    ui::MethodChannel files_;
    ui::MethodChannel auth_;
};

class LauncherOutputApp : public ui::AppInstance {
public:
    explicit LauncherOutputApp(const ui::AppContext& context) : name_(context.engineName) {
        print("output started " + name_);
    }
    ~LauncherOutputApp() override { print("output disposed " + name_); }

private:
    QString name_;
};

}  // namespace

int main(int argc, char** argv) {
    return host::runHost(argc, argv,
                         {
                             {ui::mainEntrypoint,
                              [](const ui::AppContext& c) { return std::make_unique<LauncherMainApp>(c); }},
                             {ui::outputEntrypoint,
                              [](const ui::AppContext& c) { return std::make_unique<LauncherOutputApp>(c); }},
                         },
                         [](const QString& text) { print("notice " + text); });
}
