/*
 * Builds a sink only around an engine that has started. The view is created while that engine
 * lives, states then go out over the channel, and after close a new view is just an empty widget.
 */
#include "UiEngineOutputSink.h"

#include "channels/ChannelNames.h"

#include "uiengine/EngineView.h"

#include <QDebug>

namespace brivon::host {

std::unique_ptr<UiEngineOutputSink> UiEngineOutputSink::start(const QString& outputId,
                                                              const ui::Entrypoints& entrypoints) {
    auto engine = std::make_unique<ui::UiEngine>(QStringLiteral("brivon-output-") + outputId, entrypoints);
    try {
        engine->run(ui::outputEntrypoint);
    } catch (const ui::UiEngineError& error) {
        qWarning().noquote() << "[brivon] não foi possível iniciar a engine de saída";
        qDebug().noquote() << QString::fromUtf8(error.what());
        return nullptr;
    }
    return std::make_unique<UiEngineOutputSink>(std::move(engine));
}

UiEngineOutputSink::UiEngineOutputSink(std::unique_ptr<ui::UiEngine> engine)
    : engine_(std::move(engine)), channel_(channelNames::output, engine_->hostMessenger()) {
    // The handler goes with the channel, so it never outlives the sink.
    channel_.setMessageHandler([this](const QString&, const ui::MessageResponder& respond) {
        if (onReady) onReady();
        respond.reply(QString());
    });
}

UiEngineOutputSink::~UiEngineOutputSink() {
    close();
}

void UiEngineOutputSink::send(const QString& state) {
    channel_.send(state);
}

// Can run twice, from the owner and again from the destructor; the second time there is no handler
// or engine left to drop.
void UiEngineOutputSink::close() {
    channel_.setMessageHandler({});
    engine_.reset();
}

std::unique_ptr<QWidget> UiEngineOutputSink::createView() {
    if (!engine_) return std::make_unique<QWidget>();
    return std::make_unique<ui::EngineView>(*engine_);
}

}  // namespace brivon::host
