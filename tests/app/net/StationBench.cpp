// Station fan-out benchmark: 50 peers paired on loopback (four at a time, within the unpaired
// caps) receive the typical scene's output state 60 times a second for 10 s. It reports whether
// every peer got every state in order, the station's main-thread time per update and the
// delivery times. Usage: station_bench SCENE.json [PEERS] [SECONDS]
#include "l10n/AppLocalizations.h"
#include "model/OutputState.h"
#include "model/SceneJsonReader.h"
#include "net/StationClient.h"
#include "net/StationServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

using namespace brivon;
using Clock = std::chrono::steady_clock;

namespace {

const QString code = QStringLiteral("4821");

// CPU time of the calling thread alone: the peers' thread and time spent waiting are left out. Two
// readings can be compared only when taken on the same thread.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Keeps the first three fields, the averages over 1, 5 and 15 minutes, and gives "?" where the
// file cannot be opened.
QString loadAverage() {
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 2)
                                          : QStringLiteral("?");
}

// The peers, on a thread of their own so that the station's thread does only the station's work.
class Peers : public QObject {
public:
    Peers(int count, quint16 port, std::shared_ptr<const AppLocalizations> l10n)
        : received(count), count_(count), port_(port), l10n_(std::move(l10n)), lastSeen_(count, -1) {}

    // Pairs four at a time; `paired` becomes true when all are connected.
    void pairAll() {
        for (int i = 0; i < count_; ++i) {
            // The clients are made here and not in the constructor, so that they belong to the
            // peers' thread, on which this runs. The slot holds a bare pointer, since a shared one
            // stored in the client's own connection would keep the client alive for good.
            auto client = StationClient::make({.l10n = [this] { return l10n_; }});
            QObject::connect(client.get(), &StationClient::changed, this, [this, i, c = client.get()] { seen(i, *c); });
            clients_.push_back(client);
        }
        pairFrom(0);
    }

    // Send time of each update, written by the station's thread before it sends.
    // States each peer received, and what they tell; under the mutex.
    std::vector<int> received;
    // Indexed by update number and sized before the thread starts, so it does not move in memory
    // while both threads use it.
    std::vector<Clock::time_point> sentAt;
    // Atomic because the main thread polls it while the peers' thread sets it.
    std::atomic<bool> paired{false};
    std::mutex mutex;
    std::vector<double> delaysMs;
    int outOfOrder = 0;

private:
    // Pairs one batch, then calls itself for the next once the whole batch is connected. With 50
    // peers the batches start at 0, 4, 8 and so on; the last holds only 48 and 49, and the call
    // with 50 reports the end.
    void pairFrom(int first) {
        if (first >= count_) {
            paired = true;
            return;
        }
        const int last = std::min(first + 4, count_);
        for (int i = first; i < last; ++i)
            clients_[i]->connect(code, "127.0.0.1", QStringLiteral("Par %1").arg(i), port_, PeerRole::control);
        auto* poll = new QTimer(this);
        QObject::connect(poll, &QTimer::timeout, this, [this, poll, first, last] {
            for (int i = first; i < last; ++i)
                if (clients_[i]->status() != ClientStatus::connected) return;
            // The timer is still inside its own timeout signal here, so it may only be deleted
            // later, from the event loop.
            poll->deleteLater();
            pairFrom(last);
        });
        poll->start(5);
    }

    // Runs at every change of a client, also those of its connection, so it leaves until there is
    // a state with a number. A repeated number counts as received and as out of order; a skipped
    // one shows only as a total that falls short.
    void seen(int peer, const StationClient& client) {
        const OutputStatePtr* state = client.states().find(QStringLiteral("out-1"));
        if (!state || !(*state)->audioTimeMs) return;
        // Taken before the lock, so that waiting for the mutex does not count as delivery time.
        const auto arrived = Clock::now();
        const int sequence = int(*(*state)->audioTimeMs);
        std::lock_guard lock(mutex);
        if (sequence <= lastSeen_[peer]) ++outOfOrder;
        lastSeen_[peer] = sequence;
        ++received[peer];
        delaysMs.push_back(std::chrono::duration<double, std::milli>(arrived - sentAt[sequence]).count());
    }

    int count_;
    quint16 port_;
    std::shared_ptr<const AppLocalizations> l10n_;
    std::vector<std::shared_ptr<StationClient>> clients_;
    // Starts at -1, so that update 0 counts as in order.
    std::vector<int> lastSeen_;
};

// Takes a copy, since sorting would reorder the caller's list. With 100 values, 0.5 picks index
// 50, and 1.0 would pick index 100, which is cut to 99, the largest.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

}  // namespace

// Exits with 0 when the goal is met, 1 when it is not and 2 when the arguments or the scene file
// are unusable.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: station_bench SCENE.json [PEERS] [SECONDS]\n");
        return 2;
    }
    const int peerCount = argc > 2 ? std::atoi(argv[2]) : 50;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
    const int updates = seconds * 60;
    qSetMessagePattern("%{if-warning}%{message}%{endif}%{if-critical}%{message}%{endif}");

    QFile sceneFile(QString::fromLocal8Bit(argv[1]));
    if (!sceneFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const auto l10n = std::make_shared<const AppLocalizations>(Language::en);
    const ScenePtr scene = sceneFromJson(decodeJson(sceneFile.readAll()), *l10n);
    // Each update carries its number, so order and delivery time can be told.
    std::vector<QString> texts;
    // All texts are built before the clock starts, so encoding them does not count as the
    // station's time.
    for (int i = 0; i < updates; ++i)
        texts.push_back(QString::fromUtf8(
            encodeJson(OutputState::make({.scene = scene, .playing = true, .audioTimeMs = i})->toJson())));

    StationServer station({.listenAddress = QHostAddress::LocalHost});
    station.start("Bench", false, code);

    QThread thread;
    Peers peers(peerCount, station.port(), l10n);
    peers.sentAt.resize(updates);
    peers.moveToThread(&thread);
    thread.start();
    // The peers live on the other thread by now, so the call is queued to its event loop and runs
    // there.
    QMetaObject::invokeMethod(&peers, [&peers] { peers.pairAll(); });
    while (!peers.paired) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::printf("load average before: %s\n", qPrintable(loadAverage()));
    std::printf("%d peers paired; state text %lld bytes; %d updates over %d s\n", int(station.peers().size()),
                qlonglong(texts[0].toUtf8().size()), updates, seconds);

    int sent = 0;
    double inSendMs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    // Read after pairing, so the cost of the handshakes stays out of the figures.
    const double cpuBefore = threadCpuMs();
    const auto started = Clock::now();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Paced by the clock, so a late tick does not stretch the run.
        const int due = std::min(updates, int(std::chrono::duration<double>(Clock::now() - started).count() * 60) + 1);
        // Sends whatever is due: one update at the start, the seventh at 0.1 s. A tick that comes
        // 50 ms late sends the three or so it missed in one go.
        while (sent < due) {
            peers.sentAt[sent] = Clock::now();
            const double before = threadCpuMs();
            station.sendState("out-1", texts[sent]);
            inSendMs += threadCpuMs() - before;
            ++sent;
        }
        if (sent == updates) tick.stop();
    });
    tick.start(4);
    // Leaves five seconds after the last update for late deliveries. When they run out the run
    // ends anyway, and missing states show up in the report.
    const auto deadline = started + std::chrono::seconds(seconds + 5);
    auto allIn = [&] {
        std::lock_guard lock(peers.mutex);
        return std::all_of(peers.received.begin(), peers.received.end(), [&](int n) { return n >= updates; });
    };
    // Waits in the event loop (a polling loop would count as the station's time).
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if ((sent == updates && allIn()) || Clock::now() >= deadline) loop.quit();
    });
    check.start(50);
    loop.exec();
    // Covers all that the main thread did since the start, including the event loop's work after
    // sendState has returned, so it is more than the time inside sendState.
    const double cpuMs = threadCpuMs() - cpuBefore;
    const double wallS = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("load average after: %s\n", qPrintable(loadAverage()));

    // The peers are destroyed on this thread when main returns, so their own thread must have
    // ended before that.
    thread.quit();
    thread.wait();
    std::lock_guard lock(peers.mutex);
    // Counts exact totals only: a peer that got repeats satisfies the wait above but is not
    // complete here.
    const int complete = int(std::count(peers.received.begin(), peers.received.end(), updates));
    std::printf("peers with every state: %d of %d; out of order: %d\n", complete, peerCount, peers.outOfOrder);
    std::printf("station main thread: %.3f ms CPU per update in all (%.3f ms inside sendState), %.1f s wall\n",
                cpuMs / updates, inSendMs / updates, wallS);
    std::printf("delivery: median %.2f ms, 90th %.2f ms, 99th %.2f ms, worst %.2f ms (%zu deliveries)\n",
                percentile(peers.delaysMs, 0.5), percentile(peers.delaysMs, 0.9), percentile(peers.delaysMs, 0.99),
                percentile(peers.delaysMs, 1.0), peers.delaysMs.size());
    const bool met = complete == peerCount && peers.outOfOrder == 0 && cpuMs / updates < 2.0 &&
                     percentile(peers.delaysMs, 0.5) < 20.0;
    std::printf("goal (every state in order, < 2 ms per update, median < 20 ms): %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
