/*
 * Runs libcurl's socket interface on Qt's event loop. Through onSocket and onTimer libcurl says
 * which sockets and which delay it wants watched; the notifiers and the timer then call act, which
 * lets libcurl move its transfers on and has collect pick up the finished ones. The table of
 * transfers decides whose callback still runs: an entry leaves it before its callback is called,
 * or when the transfer is removed.
 */
#include "CurlMulti.h"

#include <QSocketNotifier>

#include <memory>
#include <mutex>

namespace brivon {

namespace {

void releaseNotifier(QSocketNotifier*& notifier) {
    if (!notifier) return;
    // It may be the one whose signal is running.
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

}  // namespace

CurlMulti& CurlMulti::ofThisThread() {
    static std::once_flag global;
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    thread_local std::unique_ptr<CurlMulti> multi(new CurlMulti);
    return *multi;
}

CurlMulti::CurlMulti() : multi_(curl_multi_init()) {
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
    timer_.setSingleShot(true);
    // Tells libcurl that its delay has run out. New transfers start this way too, as adding a
    // handle makes libcurl ask for a timeout.
    connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti() {
    // Transfers still under way are detached without their callbacks being run.
    for (auto& [easy, done] : transfers_) curl_multi_remove_handle(multi_, easy);
    transfers_.clear();
    // Closing the kept connections tells of their sockets no more.
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, nullptr);
    curl_multi_cleanup(multi_);
    for (auto& [socket, watch] : sockets_) {
        delete watch.read;
        delete watch.write;
    }
}

void CurlMulti::add(CURL* easy, std::function<void(CURLcode)> done) {
    transfers_[easy] = std::move(done);
    curl_multi_add_handle(multi_, easy);
}

void CurlMulti::remove(CURL* easy) {
    // A handle that has already ended or was never added is not in the table, and nothing happens.
    if (transfers_.erase(easy) == 0) return;
    curl_multi_remove_handle(multi_, easy);
}

int CurlMulti::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    static_cast<CurlMulti*>(self)->watch(socket, what);
    return 0;
}

int CurlMulti::onTimer(CURLM*, long milliseconds, void* self) {
    auto* multi = static_cast<CurlMulti*>(self);
    // A negative delay means that libcurl wants no timer. Longer delays are cut to one day, which
    // fits the int that QTimer takes.
    if (milliseconds < 0) multi->timer_.stop();
    else multi->timer_.start(static_cast<int>(std::min<long>(milliseconds, 24L * 3600 * 1000)));
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what) {
    // Makes an empty entry the first time a socket is reported. CURL_POLL_REMOVE sets neither flag
    // below, so both notifiers are released and the entry is erased at the end.
    Watch& watch = sockets_[socket];
    const bool reading = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool writing = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (reading && !watch.read) {
        watch.read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(watch.read, &QSocketNotifier::activated, this, [this, socket] { act(socket, CURL_CSELECT_IN); });
    } else if (!reading) {
        releaseNotifier(watch.read);
    }
    if (writing && !watch.write) {
        watch.write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(watch.write, &QSocketNotifier::activated, this, [this, socket] { act(socket, CURL_CSELECT_OUT); });
    } else if (!writing) {
        releaseNotifier(watch.write);
    }
    if (!watch.read && !watch.write) sockets_.erase(socket);
}

void CurlMulti::act(curl_socket_t socket, int events) {
    int running = 0;
    curl_multi_socket_action(multi_, socket, events, &running);
    collect();
}

void CurlMulti::collect() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        // Copied now, because the message does not outlive curl_multi_remove_handle.
        const CURLcode result = message->data.result;
        const auto found = transfers_.find(easy);
        if (found == transfers_.end()) continue;
        // Taken out of the table before it is called, so that the callback may add or remove
        // transfers, this handle included, without disturbing an entry in use.
        std::function<void(CURLcode)> done = std::move(found->second);
        transfers_.erase(found);
        curl_multi_remove_handle(multi_, easy);
        done(result);
    }
}

}  // namespace brivon
