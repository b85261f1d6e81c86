#pragma once

#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <functional>
#include <map>

class QSocketNotifier;

namespace brivon {

// The transfers of one thread on one libcurl multi handle, driven by that thread's event loop:
// connections are kept and reused per origin, at most 6 to a host. Nothing here waits.
class CurlMulti : public QObject {
public:
    // The calling thread's, made at its first use and kept until the thread ends.
    static CurlMulti& ofThisThread();
    ~CurlMulti() override;

    // `done` runs once the transfer has ended, with its result, outside libcurl's callbacks; the
    // handle is out of the multi handle by then.
    void add(CURL* easy, std::function<void(CURLcode)> done);
    // Never from inside one of libcurl's callbacks.
    void remove(CURL* easy);

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    CurlMulti();
    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long milliseconds, void* self);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    // Ends the transfers libcurl reports done.
    void collect();

    CURLM* multi_;
    QTimer timer_;
    std::map<curl_socket_t, Watch> sockets_;
    std::map<CURL*, std::function<void(CURLcode)>> transfers_;
};

}  // namespace brivon
