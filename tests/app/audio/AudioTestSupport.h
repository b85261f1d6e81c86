/*
 * Gives the audio tests a sound file with known samples and a running app whose state they can
 * reach. `AudioEngineHarness` starts a UI engine, whose entrypoint builds an `AudioApp`; that app
 * makes a state container bound to the engine's messenger and the test's media root. Requests from
 * the container travel over that messenger to the waveform plugin, if the harness was built with a
 * host. The harness must outlive whatever a test takes from its container.
 */
#pragma once

#include "MakeMedia.h"
#include "TestSupport.h"
#include "WaveformPlugin.h"
#include "media/MediaStoreNotifier.h"
#include "platform/HostMessenger.h"
#include "state/Container.h"
#include "uiengine/UiEngine.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>
#include <memory>
#include <vector>

namespace brivon::testing {

// A mono WAV file of 32-bit float samples exactly as given, so that peaks can be told in advance.
inline void writeFloatWav(const QString& file, int rate, const std::vector<float>& samples) {
    QDir().mkpath(QFileInfo(file).path());
    const auto dataBytes = static_cast<quint32>(samples.size() * sizeof(float));
    QByteArray bytes;
    // `v` is a copy, so it can be turned into little-endian in place before its bytes are
    // appended.
    auto put32 = [&bytes](quint32 v) { bytes.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 4); };
    auto put16 = [&bytes](quint16 v) { bytes.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 2); };
    bytes.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes. 100 samples are 400 bytes of data, so 436 is
    // written here and the file is 444 bytes long.
    put32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    put32(16);
    put16(3);  // IEEE float
    put16(1);
    put32(static_cast<quint32>(rate));
    put32(static_cast<quint32>(rate) * 4);
    put16(4);
    put16(32);
    bytes.append("data");
    put32(dataBytes);
    bytes.append(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(dataBytes));
    QFile out(file);
    // A failed assertion returns from this helper only; the calling test runs on.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

// The app's state in a real UI engine whose host end answers "app.brivon/waveform" with the
// host's own handler, over a media root in a temporary folder, with the test's own overrides.
class AudioApp : public ui::AppInstance {
public:
    AudioApp(const ui::AppContext& context, const QString& mediaRoot, std::vector<state::Override> overrides = {})
        : container(withMedia(context, mediaRoot, std::move(overrides))) {
        container.notifier(mediaStoreProvider).init();
    }
    state::Container container;

private:
    static std::vector<state::Override> withMedia(const ui::AppContext& context, const QString& mediaRoot,
                                                  std::vector<state::Override> overrides) {
        // The test's overrides come first, then the messenger and media root of this run are added
        // to them.
        overrides.push_back(hostMessengerProvider.overrideWithValue(context.messenger));
        overrides.push_back(mediaRootProvider.overrideWithValue(mediaRoot));
        return overrides;
    }
};

class AudioEngineHarness {
public:
    // `withHost`: the host end answers the waveform channel.
    explicit AudioEngineHarness(const QString& mediaRoot, bool withHost = true,
                                std::vector<state::Override> overrides = {})
        : engine_(QStringLiteral("audio-test"),
                  ui::Entrypoints{{QStringLiteral("main"), [this, mediaRoot, overrides](const ui::AppContext& context) {
                                       auto app = std::make_unique<AudioApp>(context, mediaRoot, overrides);
                                       // The engine owns the app; this plain pointer only lets the
                                       // test reach it and is good as long as the engine keeps the
                                       // app.
                                       app_ = app.get();
                                       return app;
                                   }}}) {
        // The plugin is in place before the entrypoint runs, so the app's first request already
        // finds a handler.
        if (withHost) plugin_ = std::make_unique<host::WaveformPlugin>(engine_.hostMessenger());
        engine_.run(QStringLiteral("main"));
    }

    state::Container& container() { return app_->container; }
    ui::UiEngine& engine() { return engine_; }

private:
    ui::UiEngine engine_;
    // This initializer runs after `engine_` is built, so the entrypoint may set the pointer only
    // from `run` onwards. `plugin_`, declared last, is destroyed before the engine whose messenger
    // it uses.
    AudioApp* app_ = nullptr;
    std::unique_ptr<host::WaveformPlugin> plugin_;
};

}  // namespace brivon::testing
