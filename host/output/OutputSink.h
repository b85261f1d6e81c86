#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace brivon::host {

// What draws one output's states into its window. The output-window manager owns it with the
// window; `close` runs once, before the sink is dropped.
class OutputSink {
public:
    OutputSink() = default;
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;
    virtual ~OutputSink() = default;

    // Run when the drawing side asks for the last state again; set by the manager.
    std::function<void()> onReady;
    // Run when the window's content can never draw; the manager puts another sink in its place.
    std::function<void()> onFailed;

    // One output-state text, passed on unchanged.
    virtual void send(const QString& state) { static_cast<void>(state); }
    virtual void close() {}
    // The window's content.
    virtual std::unique_ptr<QWidget> createView() = 0;
};

}  // namespace brivon::host
