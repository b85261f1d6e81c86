// The host program with small test apps: the main app says "ready" on the display, files and
// sign-in channels and prints every call the host makes; receiving a file named "close.brvn" makes it
// close the main window, as a user would, and one named "listen.brvn" turns the live input on: it
// prints "audio <answer>" with the default input's answer, and "audio asked <n>" once the host took
// the n-th such request. One named "sound.brvn" plays the looping video "clip.mp4" with its sound
// at full volume and the timeline sound "tone.wav" beside it (both from that file's folder), and
// prints "sound playing" once both play. Output apps print when they start and end. What the host
// would tell the user in a message box is printed as "notice <text>".
#include "HostMain.h"

#include "audio/FfmpegAudioPlayer.h"
#include "render/video/FfmpegVideoPlayer.h"
#include "uiengine/MethodChannel.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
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
          auth_(QStringLiteral("app.brivon/auth"), context.messenger),
          audio_(QStringLiteral("app.brivon/audio"), context.messenger) {
        display_.setMethodCallHandler([](const ui::MethodCall& call, const ui::MethodResponder& respond) {
            print("display " + call.method + " " + call.arguments.value("outputId").asString().value_or(""));
            respond.success();
        });
        files_.setMethodCallHandler([this, surface = context.surface](const ui::MethodCall& call,
                                                                      const ui::MethodResponder& respond) {
            QStringList paths;
            for (const auto& path : call.arguments.list()) paths.append(path.asString().value_or("?"));
            print("files " + call.method + " " + paths.join('|'));
            respond.success();
            if (std::any_of(paths.begin(), paths.end(), [](const QString& p) { return p.endsWith("/listen.brvn"); }))
                listen();
            for (const QString& path : paths)
                if (path.endsWith("/sound.brvn")) playSound(QFileInfo(path).dir());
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
    void listen() {
        audio_.invokeMethod("setSources", ui::ChannelValue::List{ui::ChannelValue::Map{{"id", ""}}}, [](ui::MethodReply reply) {
            print("audio " + (reply.isSuccess() ? reply.value().value("").asString().value_or("?") : QString("failed")));
        });
        // Answered in order: the request above has reached the host by then.
        audio_.invokeMethod("devices", {}, [this](ui::MethodReply) { print("audio asked " + QString::number(++asked_)); });
    }

    void playSound(const QDir& folder) {
        video_ = std::make_shared<FfmpegVideoPlayer>(folder.filePath("clip.mp4"));
        timeline_ = std::make_shared<FfmpegAudioPlayer>();
        const auto started = std::make_shared<int>(0);
        const auto playing = [started] {
            if (++*started == 2) print("sound playing");
        };
        // As the app's video pool starts a video: silent until the show gives its volume.
        whenDone(video_->initialise(), [this, playing] {
            video_->setLooping(true);
            video_->setVolume(0);
            video_->play();
            video_->setVolume(1);
            playing();
        });
        whenDone(timeline_->load(folder.filePath("tone.wav")), [this, playing] {
            timeline_->play();
            playing();
        });
    }

    // Runs `done` on this thread once `future` succeeded.
    template <typename Done>
    void whenDone(QFuture<void> future, Done done) {
        auto* watcher = new QFutureWatcher<void>(&context_);
        QObject::connect(watcher, &QFutureWatcher<void>::finished, &context_, [watcher, done] {
            watcher->deleteLater();
            try {
                watcher->waitForFinished();
                done();
            } catch (const std::exception& error) {
                print(QStringLiteral("sound failed %1").arg(QString::fromUtf8(error.what())));
            }
        });
        watcher->setFuture(future);
    }

    QObject context_;
    std::shared_ptr<VideoPlayer> video_;
    std::shared_ptr<AudioPlayer> timeline_;
    ui::MethodChannel display_;
    ui::MethodChannel files_;
    ui::MethodChannel auth_;
    ui::MethodChannel audio_;
    int asked_ = 0;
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
    host::runHost(argc, argv,
                         {
                             {ui::mainEntrypoint,
                              [](const ui::AppContext& c) { return std::make_unique<LauncherMainApp>(c); }},
                             {ui::outputEntrypoint,
                              [](const ui::AppContext& c) { return std::make_unique<LauncherOutputApp>(c); }},
                         },
                         [](const QString& text) { print("notice " + text); });
}
