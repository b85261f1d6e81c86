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

namespace brivon::host {

// The sound server's own default input, asked of the server through libpulse (PipeWire's server
// answers too) when it connects and again whenever its default or its list of sources changes.
// libpulse runs on a thread of its own; `changed` runs on this object's thread after each answer.
class PulseDefaultSource : public QObject {
public:
    explicit PulseDefaultSource(std::function<void()> changed, QObject* parent = nullptr);
    ~PulseDefaultSource() override;
    PulseDefaultSource(const PulseDefaultSource&) = delete;
    PulseDefaultSource& operator=(const PulseDefaultSource&) = delete;

    // The default source's name, waiting at most `wait` for the server's first answer; none with
    // no server reachable, or while the first answer is still to come.
    std::optional<QString> name(std::chrono::milliseconds wait = {}) const;

private:
    // These run on libpulse's thread.
    void connected();
    void ask();
    void answer(std::optional<QString> name);

    std::function<void()> changed_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    mutable std::mutex lock_;
    mutable std::condition_variable settled_;
    // The server answered once, or cannot answer.
    bool answered_ = false;
    std::optional<QString> name_;
};

}  // namespace brivon::host
