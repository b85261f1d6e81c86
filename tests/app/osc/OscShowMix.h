// The OSC show mix the long-run benches send: faders, flips, blackout, transport and cues, with
// probes whose lag is the time from their sending to the playhead's origin moving to them.
#pragma once

#include "OscTestSupport.h"

#include "model/Marker.h"
#include "osc/OscServer.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "state/Container.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace brivon::testing {

using ShowClock = std::chrono::steady_clock;

inline int udpTo(quint16 port, sockaddr_in& to) {
    to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::socket(AF_INET, SOCK_DGRAM, 0);
}

inline void settleEvents(int rounds) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The n-th message of a show's mix: faders, flips, blackout, transport and cues; every tenth is
// a probe, a seek to a time of its own that nothing else seeks to.
inline QByteArray showMessage(long n, long& probe) {
    const float v = float(n % 100) / 100.0f;
    switch (n % 10) {
    case 0: return message("/brivon/seek", 9.0f + float(++probe % 900 + 1) / 1000.0f);
    case 1: return message("/brivon/master", 0.5f + v / 2);
    case 2: return message("/brivon/layer/1/opacity", v);
    case 3: return message("/brivon/layer/2/opacity", 1 - v);
    case 4: return message("/brivon/layer/3/visible");
    case 5: return message("/brivon/blackout", (n / 10) % 7 == 0 ? 1.0f : 0.0f);
    case 6: return message("/brivon/toggle");
    case 7: return message("/brivon/scene", float((n / 10) % 4 + 1));
    case 8: return message("/brivon/layer/4/x", v);
    default: return message("/brivon/fade", 0.8f + v / 5);
    }
}

struct Lags {
    std::vector<double> millis;
    // The seconds from the start of the sending at which each probe of `millis` was sent.
    std::vector<double> sentAt;
    double drainedAfter = 0;
};

// Sends the show's mix at `perSecond` for `seconds`; the lag of each probe is the time from its
// sending to the playhead's origin moving to it.
inline Lags showFlood(OscServer& osc, state::Container& container, quint16 port, double seconds, int perSecond) {
    std::mutex lock;
    std::vector<std::pair<qint64, ShowClock::time_point>> sentProbes;
    std::atomic<bool> sent = false;
    ShowClock::time_point lastSent;
    const auto start = ShowClock::now();
    std::thread sender([&] {
        sockaddr_in to;
        const int fd = udpTo(port, to);
        const long total = long(perSecond * seconds);
        long probe = 0;
        for (long n = 0, ms = 1; n < total; ++ms) {
            const long due = std::min(total, long(double(perSecond) * double(ms) / 1000.0));
            for (; n < due; ++n) {
                const long before = probe;
                const QByteArray bytes = showMessage(n, probe);
                if (probe != before) {
                    const std::lock_guard<std::mutex> guard(lock);
                    sentProbes.emplace_back(9000 + probe % 900 + 1, ShowClock::now());
                }
                ::sendto(fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
            std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
        }
        lastSent = ShowClock::now();
        ::close(fd);
        sent = true;
    });
    std::vector<std::pair<qint64, ShowClock::time_point>> applied;
    auto heard = container.listen(playbackProvider, [&](const PlaybackState& playback) {
        applied.emplace_back(std::chrono::duration_cast<std::chrono::milliseconds>(playback.origin).count(), ShowClock::now());
    });
    while (!sent) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    sender.join();
    while (osc.pendingCommands() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    Lags lags;
    lags.drainedAfter = double(std::chrono::duration_cast<std::chrono::microseconds>(ShowClock::now() - lastSent).count()) / 1e3;
    QCoreApplication::processEvents();
    // Probes run in their order: each one matches the first later origin with its value.
    std::size_t from = 0;
    for (const auto& [value, at] : sentProbes) {
        for (std::size_t i = from; i < applied.size(); ++i) {
            if (applied[i].first != value || applied[i].second < at) continue;
            lags.millis.push_back(double(std::chrono::duration_cast<std::chrono::microseconds>(applied[i].second - at).count()) / 1e3);
            lags.sentAt.push_back(double(std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count()) / 1e3);
            from = i + 1;
            break;
        }
    }
    return lags;
}

inline void printLags(const char* when, const Lags& lags, std::size_t probes) {
    std::vector<double> sorted = lags.millis;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    const double worst = sorted.empty() ? 0 : sorted.back();
    std::printf("%-28s probes %3zu/%3zu  lag median %7.1f ms  worst %7.1f ms  queue empty %7.1f ms after the last\n", when,
                sorted.size(), probes, median, worst, lags.drainedAfter);
    std::fflush(stdout);
}

// The median and worst of `millis`.
inline std::pair<double, double> medianAndWorst(std::vector<double> millis) {
    if (millis.empty()) return {0, 0};
    std::sort(millis.begin(), millis.end());
    return {millis[millis.size() / 2], millis.back()};
}

// A show's mix against `container`: a flood at 200 a second, `minutes` of the mix at 50 a second
// as a controller sends it, printing each minute's lag, and the flood again.
inline int runShowMix(state::Container& container, OscServer& osc, quint16 port, double seconds, double minutes) {
    auto& scenes = container.notifier(sceneProvider);
    std::vector<MarkerPtr> markers;
    for (int i = 1; i <= 4; ++i)
        markers.push_back(Marker::make({.id = QStringLiteral("m%1").arg(i), .name = QStringLiteral("Cue %1").arg(i),
                                                .time = std::chrono::seconds(2 * i)}));
    scenes.load(container.read(sceneProvider)->copyWith({.markers = markers}));
    settleEvents(50);
    const int perSecond = 200;
    const auto probes = std::size_t(seconds * perSecond / 10);
    std::printf("show mix: floods of %.1f s at %d a second, %.1f minutes at 50 a second between\n", seconds, perSecond, minutes);
    printLags("at the start", showFlood(osc, container, port, seconds, perSecond), probes);

    // The show: the same mix at a steady rate through the receiver, the page drawing as it goes,
    // and the commands waiting in the receiver at the end of each minute.
    std::vector<std::size_t> waiting;
    QTimer minuteTimer;
    QObject::connect(&minuteTimer, &QTimer::timeout, [&] { waiting.push_back(osc.pendingCommands()); });
    minuteTimer.start(60000);
    const Lags between = showFlood(osc, container, port, minutes * 60, 50);
    minuteTimer.stop();
    for (int minute = 0; minute < int(std::ceil(minutes)); ++minute) {
        std::vector<double> inMinute;
        for (std::size_t i = 0; i < between.millis.size(); ++i)
            if (int(between.sentAt[i] / 60) == minute) inMinute.push_back(between.millis[i]);
        const auto [median, worst] = medianAndWorst(inMinute);
        std::printf("  minute %3d: probes %4zu  lag median %7.1f ms  worst %7.1f ms", minute + 1, inMinute.size(), median, worst);
        if (std::size_t(minute) < waiting.size()) std::printf("  %5zu commands waiting at its end", waiting[std::size_t(minute)]);
        std::printf("\n");
        std::fflush(stdout);
    }
    settleEvents(50);
    printLags("after the show", showFlood(osc, container, port, seconds, perSecond), probes);
    return 0;
}

}  // namespace brivon::testing
