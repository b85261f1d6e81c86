#pragma once

#include "OutputSink.h"

#include "uiengine/Entrypoint.h"
#include "uiengine/MessageChannel.h"
#include "uiengine/UiEngine.h"

#include <memory>

namespace brivon::host {

// An output drawn by its own engine of the app, started at "outputMain": each state goes to it as
// one text on "app.brivon/output", and any text it sends back means it is ready for the last state
// again.
class UiEngineOutputSink : public OutputSink {
public:
    // Starts the engine "brivon-output-<id>"; null, with a log line, when it does not start.
    static std::unique_ptr<UiEngineOutputSink> start(const QString& outputId, const ui::Entrypoints& entrypoints);

    explicit UiEngineOutputSink(std::unique_ptr<ui::UiEngine> engine);
    ~UiEngineOutputSink() override;

    void send(const QString& state) override;
    // Shuts the engine down.
    void close() override;
    std::unique_ptr<QWidget> createView() override;

    // Null once closed.
    const ui::UiEngine* engine() const { return engine_.get(); }

private:
    std::unique_ptr<ui::UiEngine> engine_;
    ui::MessageChannel channel_;
};

}  // namespace brivon::host
