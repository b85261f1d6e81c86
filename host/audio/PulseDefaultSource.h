#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_time_event;

namespace brivon::host {

// The sound server's own default input, asked of the server through libpulse (PipeWire's server
// answers too) when it connects and again whenever its default or its list of sources changes.
// A server that is lost or not there is tried again every `retryInterval` with a new connection,
// never starting one. libpulse runs on a thread of its own; `changed` runs on this object's thread
// after each answer, and once when the server is lost.
class PulseDefaultSource : public QObject {
public:
    PulseDefaultSource(std::function<void()> changed, std::chrono::milliseconds retryInterval, QObject* parent = nullptr);
    ~PulseDefaultSource() override;
    PulseDefaultSource(const PulseDefaultSource&) = delete;
    PulseDefaultSource& operator=(const PulseDefaultSource&) = delete;

    // The default source's name, waiting at most `wait` for the server's first answer; none with
    // no server reachable, or while the first answer is still to come.
    std::optional<QString> name(std::chrono::milliseconds wait = {}) const;

private:
    // These run on libpulse's thread under its loop's lock (or before the loop starts).
    void connectToServer();
    void connected();
    void lost();
    void retryLater();
    void ask();
    void answer(std::optional<QString> name);

    std::function<void()> changed_;
    std::chrono::milliseconds retryInterval_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    // The next try while the server is out of reach.
    pa_time_event* retry_ = nullptr;
    mutable std::mutex lock_;
    mutable std::condition_variable settled_;
    // The server answered once, or cannot answer.
    bool answered_ = false;
    std::optional<QString> name_;
};

}  // namespace brivon::host
