// OSC floods against the editor page with a station running: the longest stall of the main
// thread (the largest gap between the beats of a 1 ms timer) and the slowest answer of the
// station's "GET /", asked every 100 ms from another thread, while another thread sends each
// flood on loopback. Prints one line a flood.
//
//   osc_flood_bench SCENE.json MEDIA_ROOT [SECONDS]
//
// With "show", a show's mix of commands instead: how far the applied state lags behind what was
// sent in a flood of 200 a second, at the start and again after MINUTES of the same mix at 50 a
// second sent to the receiver as a controller would, with the timeline playing; and the lag over
// each minute between.
//
//   osc_flood_bench SCENE.json MEDIA_ROOT show [SECONDS] [MINUTES]
#include "EditorPageRig.h"

#include "net/StationServer.h"
#include "osc/OscServer.h"
#include "show/PlaybackNotifier.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

QByteArray padded(QByteArray bytes) {
    bytes.append('\0');
    while (bytes.size() % 4 != 0) bytes.append('\0');
    return bytes;
}

QByteArray floatMessage(const QByteArray& address, float value) {
    QByteArray out = padded(address) + padded(",f");
    char be[4];
    qToBigEndian(std::bit_cast<quint32>(value), be);
    return out + QByteArray(be, 4);
}

// As many messages as fit in one 64 KB datagram.
QByteArray bundleOf(const QByteArray& address, int count) {
    QByteArray out("#bundle\0\0\0\0\0\0\0\0\1", 16);
    for (int i = 0; i < count; ++i) {
        const QByteArray element = floatMessage(address, float(i) / float(count));
        char size[4];
        qToBigEndian(qint32(element.size()), size);
        out += QByteArray(size, 4) + element;
    }
    return out;
}

struct Flood {
    const char* name;
    QByteArray address;
    int perSecond = 0;
    // Datagrams of 2,000 messages each, sent at once (none: `perSecond` single messages).
    int bundles = 0;
};

int udpTo(quint16 port, sockaddr_in& to) {
    to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::socket(AF_INET, SOCK_DGRAM, 0);
}

// Sends the flood for `seconds`, a millisecond's share at a time.
void send(const Flood& flood, quint16 port, double seconds) {
    sockaddr_in to;
    const int fd = udpTo(port, to);
    const auto put = [&](const QByteArray& bytes) {
        ::sendto(fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    if (flood.bundles > 0) {
        const QByteArray bundle = bundleOf(flood.address, 2000);
        for (int i = 0; i < flood.bundles; ++i) put(bundle);
    } else if (flood.perSecond > 0) {
        const auto start = Clock::now();
        const long total = long(flood.perSecond * seconds);
        long sent = 0;
        for (int ms = 1; sent < total; ++ms) {
            const long due = std::min(total, long(double(flood.perSecond) * ms / 1000.0));
            for (; sent < due; ++sent) put(floatMessage(flood.address, float(sent % 1000) / 1000.0f));
            std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
        }
    }
    ::close(fd);
}

// Milliseconds of the slowest "GET /" asked every 100 ms until `stop`.
void probe(quint16 port, const std::atomic<bool>& stop, std::atomic<long>& slowestMicros) {
    while (!stop) {
        const auto asked = Clock::now();
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
            const char request[] = "GET / HTTP/1.1\r\nHost: bench\r\n\r\n";
            ::write(fd, request, sizeof request - 1);
            char buffer[512];
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
        }
        ::close(fd);
        const long took = long(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - asked).count());
        slowestMicros = std::max<long>(slowestMicros, took);
        std::this_thread::sleep_until(asked + std::chrono::milliseconds(100));
    }
}


// The n-th message of a show's mix: faders, flips, blackout, transport and cues; every tenth is
// a probe, a seek to a time of its own that nothing else seeks to.
QByteArray showMessage(long n, long& probe) {
    const float v = float(n % 100) / 100.0f;
    switch (n % 10) {
    case 0: return floatMessage("/brivon/seek", 9.0f + float(++probe % 900 + 1) / 1000.0f);
    case 1: return floatMessage("/brivon/master", 0.5f + v / 2);
    case 2: return floatMessage("/brivon/layer/1/opacity", v);
    case 3: return floatMessage("/brivon/layer/2/opacity", 1 - v);
    case 4: return padded("/brivon/layer/3/visible");
    case 5: return floatMessage("/brivon/blackout", (n / 10) % 7 == 0 ? 1.0f : 0.0f);
    case 6: return padded("/brivon/toggle");
    case 7: return floatMessage("/brivon/scene", float((n / 10) % 4 + 1));
    case 8: return floatMessage("/brivon/layer/4/x", v);
    default: return floatMessage("/brivon/fade", 0.8f + v / 5);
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
Lags showFlood(brivon::OscServer& osc, brivon::state::Container& container, quint16 port, double seconds, int perSecond) {
    std::mutex lock;
    std::vector<std::pair<qint64, Clock::time_point>> sentProbes;
    std::atomic<bool> sent = false;
    Clock::time_point lastSent;
    const auto start = Clock::now();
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
                    sentProbes.emplace_back(9000 + probe % 900 + 1, Clock::now());
                }
                ::sendto(fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
            std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
        }
        lastSent = Clock::now();
        ::close(fd);
        sent = true;
    });
    std::vector<std::pair<qint64, Clock::time_point>> applied;
    auto heard = container.listen(brivon::playbackProvider, [&](const brivon::PlaybackState& playback) {
        applied.emplace_back(std::chrono::duration_cast<std::chrono::milliseconds>(playback.origin).count(), Clock::now());
    });
    while (!sent) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    sender.join();
    while (osc.pendingCommands() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    Lags lags;
    lags.drainedAfter = double(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - lastSent).count()) / 1e3;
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

void printLags(const char* when, const Lags& lags, std::size_t probes) {
    std::vector<double> sorted = lags.millis;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    const double worst = sorted.empty() ? 0 : sorted.back();
    std::printf("%-28s probes %3zu/%3zu  lag median %7.1f ms  worst %7.1f ms  queue empty %7.1f ms after the last\n", when,
                sorted.size(), probes, median, worst, lags.drainedAfter);
    std::fflush(stdout);
}

// The median and worst of `millis`.
std::pair<double, double> medianAndWorst(std::vector<double> millis) {
    if (millis.empty()) return {0, 0};
    std::sort(millis.begin(), millis.end());
    return {millis[millis.size() / 2], millis.back()};
}

int runShow(brivon::testing::EditorPageRig& rig, brivon::OscServer& osc, quint16 port, double seconds, double minutes) {
    auto& scenes = rig.container.notifier(brivon::sceneProvider);
    std::vector<brivon::MarkerPtr> markers;
    for (int i = 1; i <= 4; ++i)
        markers.push_back(brivon::Marker::make({.id = QStringLiteral("m%1").arg(i), .name = QStringLiteral("Cue %1").arg(i),
                                                .time = std::chrono::seconds(2 * i)}));
    scenes.load(rig.container.read(brivon::sceneProvider)->copyWith({.markers = markers}));
    brivon::testing::EditorPageRig::settle(50);
    const int perSecond = 200;
    const auto probes = std::size_t(seconds * perSecond / 10);
    std::printf("show mix: floods of %.1f s at %d a second, %.1f minutes at 50 a second between\n", seconds, perSecond, minutes);
    printLags("at the start", showFlood(osc, rig.container, port, seconds, perSecond), probes);

    // The show: the same mix at a steady rate through the receiver, the page drawing as it goes.
    const Lags between = showFlood(osc, rig.container, port, minutes * 60, 50);
    for (int minute = 0; minute < int(std::ceil(minutes)); ++minute) {
        std::vector<double> inMinute;
        for (std::size_t i = 0; i < between.millis.size(); ++i)
            if (int(between.sentAt[i] / 60) == minute) inMinute.push_back(between.millis[i]);
        const auto [median, worst] = medianAndWorst(inMinute);
        std::printf("  minute %3d: probes %4zu  lag median %7.1f ms  worst %7.1f ms\n", minute + 1, inMinute.size(), median, worst);
        std::fflush(stdout);
    }
    brivon::testing::EditorPageRig::settle(50);
    printLags("after the show", showFlood(osc, rig.container, port, seconds, perSecond), probes);
    osc.dispose();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "uso: %s CENA.json RAIZ_DE_MIDIA [SEGUNDOS]\n", argv[0]);
        return 2;
    }
    const bool show = argc > 3 && std::strcmp(argv[3], "show") == 0;
    const int secondsAt = show ? 4 : 3;
    const double seconds = argc > secondsAt ? std::max(0.5, std::atof(argv[secondsAt])) : (show ? 6.0 : 2.0);
    brivon::testing::EditorPageRig rig(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    rig.show(QSize(1600, 1000));
    brivon::testing::EditorPageRig::settle(200);

    brivon::StationServer station(brivon::StationServer::Services{.listenAddress = QHostAddress::LocalHost});
    station.start(QStringLiteral("Palco"), false, QStringLiteral("4821"));
    quint16 oscPort = 0;
    {
        QUdpSocket free;
        free.bind(QHostAddress::LocalHost, 0);
        oscPort = free.localPort();
    }
    brivon::OscServer osc(rig.container, nullptr);
    osc.start(oscPort);
    if (!station.isRunning() || !osc.isListening()) {
        std::fprintf(stderr, "[bench] estação ou OSC sem porta\n");
        return 1;
    }

    if (show) {
        const double minutes = argc > 5 ? std::max(0.1, std::atof(argv[5])) : 15.0;
        const int status = runShow(rig, osc, oscPort, seconds, minutes);
        station.dispose();
        return status;
    }

    // The main thread's beat: the largest gap between two beats is its longest stall.
    QElapsedTimer sinceBeat;
    qint64 longestGap = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceBeat.nsecsElapsed());
        sinceBeat.restart();
    });

    const std::vector<Flood> floods = {
        {"quiet", "", 0},
        {"/brivon/layer/1/x, 200 a second", "/brivon/layer/1/x", 200},
        {"/brivon/layer/1/x, 1,000 a second", "/brivon/layer/1/x", 1000},
        {"/brivon/layer/1/x, 5,000 a second", "/brivon/layer/1/x", 5000},
        {"/brivon/layer/1/x, 20,000 a second", "/brivon/layer/1/x", 20000},
        {"/brivon/master, 2,000 a second", "/brivon/master", 2000},
        {"one bundle of 2,000 /brivon/layer/2/x", "/brivon/layer/2/x", 0, 1},
        {"five bundles of 2,000 /brivon/layer/2/x", "/brivon/layer/2/x", 0, 5},
        {"unknown address, 20,000 a second", "/other/thing", 20000},
    };
    std::printf("%.1f s a flood, scene %s\n", seconds, argv[1]);
    for (const Flood& flood : floods) {
        std::atomic<bool> stopProbe = false;
        std::atomic<long> slowest = 0;
        const int countBefore = osc.messageCount();
        std::atomic<bool> probed = false;
        std::thread prober([&] {
            probe(station.port(), stopProbe, slowest);
            probed = true;
        });
        std::atomic<bool> sent = false;
        std::thread sender([&] {
            send(flood, oscPort, seconds);
            sent = true;
        });
        longestGap = 0;
        sinceBeat.start();
        beat.start();
        QElapsedTimer wall;
        wall.start();
        // The flood, then until the receiver has been quiet for a second.
        int lastCount = -1;
        QElapsedTimer quietFor;
        quietFor.start();
        while (!sent || wall.elapsed() < qint64(seconds * 1000) || quietFor.elapsed() < 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (osc.messageCount() != lastCount) {
                lastCount = osc.messageCount();
                quietFor.restart();
            }
        }
        beat.stop();
        stopProbe = true;
        // The last question may still wait for its answer from this thread.
        while (!probed) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        sender.join();
        prober.join();
        std::printf("%-44s received %6d  longest stall %8.1f ms  slowest GET / %8.1f ms  took %5.1f s\n", flood.name,
                    osc.messageCount() - countBefore, double(longestGap) / 1e6, double(slowest) / 1e3,
                    double(wall.elapsed()) / 1e3);
        std::fflush(stdout);
    }
    osc.dispose();
    station.dispose();
    return 0;
}
