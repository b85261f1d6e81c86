#pragma once

#include "MakeMedia.h"
#include "TestSupport.h"

#include "export/VideoExportPlugin.h"
#include "uiengine/MethodChannel.h"
#include "uiengine/UiEngine.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/resource.h>

#include <csignal>

#include <memory>
#include <vector>

namespace brivon::testing {

// What ffprobe says of a file: its format and streams, with every frame counted.
struct Probe {
    QJsonObject format;
    QJsonArray streams;

    // The first stream of the type ("video", "audio"); empty when there is none.
    QJsonObject stream(const QString& type) const {
        for (const QJsonValue& s : streams)
            if (s.toObject().value("codec_type").toString() == type) return s.toObject();
        return {};
    }
    double duration() const { return format.value("duration").toString().toDouble(); }
};

inline Probe probe(const QString& file) {
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-count_frames", "-show_streams", "-show_format", "-of", "json", file});
    EXPECT_TRUE(ffprobe.waitForFinished(60'000));
    EXPECT_EQ(ffprobe.exitCode(), 0) << ffprobe.readAllStandardError().toStdString();
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    return {root.value("format").toObject(), root.value("streams").toArray()};
}

// The host's export channel in a UI engine, called from the app's end; "progress" calls are
// kept as they come.
class ExportChannel {
public:
    ExportChannel()
        : engine_(QStringLiteral("export-test"), {}),
          // The encoder may be slow to take a frame on a busy machine; only a hang fails the test.
          plugin_(std::make_unique<host::VideoExportPlugin>(engine_.hostMessenger(), hangBound)),
          channel_(QStringLiteral("app.brivon/export"), engine_.appMessenger()) {
        channel_.setMethodCallHandler([this](ui::MethodCall call, ui::MethodResponder respond) {
            if (call.method == u"progress") progress.push_back(call.arguments);
            respond.success();
        });
    }

    // Sends the call and waits for its reply.
    ui::MethodReply call(const QString& method, const ui::ChannelValue& arguments = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        std::optional<ui::MethodReply> reply;
        channel_.invokeMethod(method, arguments, [&reply](ui::MethodReply r) { reply = std::move(r); });
        EXPECT_TRUE(runUntil([&] { return reply.has_value(); }, timeout)) << method.toStdString();
        return reply.value_or(ui::MethodReply::failure("test", "no reply"));
    }
    // Sends the call; its reply lands in `reply`.
    void send(const QString& method, const ui::ChannelValue& arguments, std::optional<ui::MethodReply>& reply) {
        channel_.invokeMethod(method, arguments, [&reply](ui::MethodReply r) { reply = std::move(r); });
    }

    std::vector<ui::ChannelValue> progress;

private:
    ui::UiEngine engine_;
    std::unique_ptr<host::VideoExportPlugin> plugin_;
    ui::MethodChannel channel_;
};

// While it lives, no file this process writes grows past `bytes`: a write beyond fails (EFBIG) as
// on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &before_);
        rlimit limited = before_;
        limited.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
};

inline QString errorCode(const ui::MethodReply& reply) {
    return reply.isError() ? reply.error().code : QString();
}

}  // namespace brivon::testing
