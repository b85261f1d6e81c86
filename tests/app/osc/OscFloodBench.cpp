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
#include "OscShowMix.h"

#include "net/StationServer.h"
#include "osc/OscServer.h"
#include "show/PlaybackNotifier.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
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
using brivon::testing::message;
using brivon::testing::udpTo;

// As many messages as fit in one 64 KB datagram.
QByteArray bundleOf(const QByteArray& address, int count) {
    QByteArray out("#bundle\0\0\0\0\0\0\0\0\1", 16);
    for (int i = 0; i < count; ++i) {
        const QByteArray element = message(address.constData(), float(i) / float(count));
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
            for (; sent < due; ++sent) put(message(flood.address.constData(), float(sent % 1000) / 1000.0f));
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
    const quint16 oscPort = brivon::testing::freeUdpPort();
    brivon::OscServer osc(rig.container, nullptr);
    osc.start(oscPort);
    if (!station.isRunning() || !osc.isListening()) {
        std::fprintf(stderr, "[bench] estação ou OSC sem porta\n");
        return 1;
    }

    if (show) {
        const double minutes = argc > 5 ? std::max(0.1, std::atof(argv[5])) : 15.0;
        const int status = brivon::testing::runShowMix(rig.container, osc, oscPort, seconds, minutes);
        osc.dispose();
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
