/*
 * Keeps the app's picture of screens and outputs in step with the host. Requests that need only
 * success or failure go out through call, which turns the reply into a future; the host's own
 * calls come in through handle. The screen list is replaced as a whole by each refresh, while
 * hostConnected_ follows single connect and disconnect calls. Network outputs are not stored here:
 * connected merges them in at each reading, and their change signal is passed on as this object's
 * own.
 */
#include "DisplayChannel.h"

#include "analytics/Analytics.h"
#include "l10n/AppLocalizations.h"
#include "model/OutputState.h"
#include "net/NetOutputs.h"
#include "state/WhenFinished.h"

#include <QDebug>
#include <QPointer>
#include <QPromise>

#include <cmath>
#include <stdexcept>

namespace brivon {

namespace {

const QString outputIdKey = QStringLiteral("outputId");

QString outputIdOf(const ui::ChannelValue& arguments) {
    return arguments.value(outputIdKey).asString().value_or(DisplayChannel::firstOutputId);
}

int pixels(double points, double scale) {
    // Rounds to the nearest pixel: 1280.4 points at scale 1.5 make 1920.6, which gives 1921.
    return static_cast<int>(std::lround(points * scale));
}

}  // namespace

DisplayChannel::DisplayChannel(ui::Messenger messenger, const QString& mediaRoot, std::shared_ptr<Analytics> analytics,
                               Localizations l10n, QObject* parent)
    : QObject(parent),
      channel_(channelName, std::move(messenger)),
      analytics_(std::move(analytics)),
      l10n_(std::move(l10n)) {
    // Set before "ready" goes out, so that calls the host makes on hearing it find a handler.
    channel_.setMethodCallHandler(
        [this](ui::MethodCall call, ui::MethodResponder respond) { handle(call, respond); });
    channel_.invokeMethod(QStringLiteral("ready"), ui::ChannelValue::Map{{QStringLiteral("mediaRoot"), mediaRoot}},
                          ui::MethodChannel::ReplyCallback{});
    refreshUnawaited();
}

void DisplayChannel::refreshUnawaited() {
    state::whenFinished(refreshDisplays(), this, [](QFuture<void> done) {
        try {
            // The future has already finished, so this does not block; it rethrows the failure
            // that the refresh stored.
            done.waitForFinished();
        } catch (const std::exception& error) {
            qWarning().noquote() << "[display] lista de telas ilegível:" << error.what();
        }
    });
}

QFuture<bool> DisplayChannel::call(const QString& method, const ui::ChannelValue& arguments, bool errorsReachCaller) {
    // Shared with the reply callback, which may run after this function has returned.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    channel_.invokeMethod(method, arguments, [promise, errorsReachCaller, method](const ui::MethodReply& reply) {
        // With no handler on the host's side the reply is neither an error nor a success and gives
        // false. An error gives false as well when the caller did not ask to see it.
        if (reply.isError() && errorsReachCaller)
            promise->setException(std::make_exception_ptr(ui::MethodCallFailed(channelName, method, reply.error())));
        else
            promise->addResult(reply.isSuccess());
        promise->finish();
    });
    return promise->future();
}

QFuture<void> DisplayChannel::refreshDisplays() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // The reply may come after this object is gone. The pointer is null by then, and the future
    // fails instead of staying open.
    QPointer<DisplayChannel> self(this);
    channel_.invokeMethod(QStringLiteral("listDisplays"), {}, [self, promise](const ui::MethodReply& reply) {
        try {
            if (!self) throw std::runtime_error("[display] canal encerrado antes da lista de telas");
            // Filled apart from screens_, so that an entry that throws halfway leaves the old list
            // whole. A successful answer of null counts as an empty list.
            std::vector<DisplayInfo> screens;
            if (reply.isSuccess() && !reply.value().isNull()) {
                if (!reply.value().isList()) throw DisplayListError("[display] a lista de telas não é uma lista");
                const auto l10n = self->l10n_();
                for (const ui::ChannelValue& entry : reply.value().list())
                    screens.push_back(DisplayInfo::fromChannel(entry, *l10n));
            }
            self->screens_ = std::move(screens);
            emit self->changed();
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return promise->future();
}

QFuture<void> DisplayChannel::openOutput(const QString& outputId, const std::optional<QString>& screenId) {
    // Without a screen id the opening is counted as a window, and the host gets no "displayId" at
    // all.
    analytics_->track(QStringLiteral("output.open"), {{QStringLiteral("window"), !screenId.has_value()}});
    ui::ChannelValue::Map arguments{{outputIdKey, outputId}};
    if (screenId) arguments.emplace(QStringLiteral("displayId"), *screenId);
    // Drops the flag but keeps a failure: the continuation is skipped and the exception passes to
    // the returned future.
    return call(QStringLiteral("openOutput"), arguments, true).then([](bool) {});
}

QFuture<void> DisplayChannel::closeOutput(const QString& outputId) {
    return call(QStringLiteral("closeOutput"), ui::ChannelValue::Map{{outputIdKey, outputId}}, true).then([](bool) {});
}

QFuture<void> DisplayChannel::sendOutput(const QString& outputId, const OutputState& state) {
    // The state is encoded before the call, so the reference need not outlive this function.
    return deliverOutput(outputId, QString::fromUtf8(encodeJson(state.toJson()))).then([](bool) {});
}

QFuture<bool> DisplayChannel::deliverOutput(const QString& outputId, const QString& stateJson) {
    return call(QStringLiteral("setScene"),
                ui::ChannelValue::Map{{outputIdKey, outputId}, {QStringLiteral("json"), stateJson}}, true);
}

void DisplayChannel::setExternalEnabled(bool enabled) {
    // The future is dropped, which loses nothing: with errors kept from the caller, an error
    // answer only makes it false.
    call(QStringLiteral("setExternalEnabled"), ui::ChannelValue::Map{{QStringLiteral("enabled"), enabled}}, false);
}

DisplayChannel::Connected DisplayChannel::connected() const {
    Connected all = hostConnected_;
    if (netOutputs_)
        for (const QString& id : netOutputs_->connectedOutputIds())
            all.set(id, ExternalDisplayInfo{.width = 0, .height = 0, .scale = 1, .name = netOutputs_->stationName(id)});
    return all;
}

std::optional<ExternalDisplayInfo> DisplayChannel::display() const {
    const Connected all = connected();
    // The pointer leads into the local map, so the entry is returned as a copy.
    if (const ExternalDisplayInfo* first = all.find(firstOutputId)) return *first;
    if (all.empty()) return std::nullopt;
    return all.begin()->second;
}

bool DisplayChannel::isOutputConnected(const QString& outputId) const {
    // Asks both sources directly, without building the merged map.
    return hostConnected_.contains(outputId) || (netOutputs_ && netOutputs_->isConnected(outputId));
}

void DisplayChannel::setNetOutputs(std::shared_ptr<NetOutputs> outputs) {
    // Cut first, since outputs replaced here may live on elsewhere and would still raise this
    // channel's signal.
    disconnect(netConnection_);
    netOutputs_ = std::move(outputs);
    if (netOutputs_) netConnection_ = connect(netOutputs_.get(), &NetOutputs::changed, this, &DisplayChannel::changed);
}

void DisplayChannel::handle(const ui::MethodCall& call, const ui::MethodResponder& respond) {
    if (call.method == QLatin1String("displayConnected")) {
        connectDisplay(call.arguments);
    } else if (call.method == QLatin1String("displayDisconnected")) {
        // A disconnect for an output that is not listed changes nothing and raises no signal.
        if (hostConnected_.remove(outputIdOf(call.arguments))) emit changed();
    } else if (call.method == QLatin1String("displaysChanged")) {
        refreshUnawaited();
    } else if (call.method == QLatin1String("mediaReset")) {
        if (onMediaReset_) onMediaReset_();
    }
    // Unknown methods reach this line too and are answered like the others.
    respond.success();
}

void DisplayChannel::connectDisplay(const ui::ChannelValue& arguments) {
    const auto width = arguments.value(QStringLiteral("width")).asDouble();
    const auto height = arguments.value(QStringLiteral("height")).asDouble();
    // Checked before anything is stored, so a call without a size leaves the connected outputs as
    // they were and raises no signal.
    if (!width || !height) throw std::invalid_argument("[display] displayConnected sem largura ou altura");
    const ExternalDisplayInfo output{
        .width = *width, .height = *height, .scale = arguments.value(QStringLiteral("scale")).asDouble().value_or(1.0)};
    // Stored before the signal, so that listeners who read the connected outputs find this one. A
    // second call with the same id replaces the entry.
    hostConnected_.set(outputIdOf(arguments), output);
    analytics_->display(analyticsLabel(output));
    emit changed();
}

QString DisplayChannel::analyticsLabel(const ExternalDisplayInfo& output) const {
    const int w = pixels(output.width, output.scale);
    const int h = pixels(output.height, output.scale);
    const QString size = QStringLiteral("%1x%2").arg(w).arg(h);
    // Compared in pixels, since points and scales may differ: 1920 by 1080 at scale 2 and 3840 by
    // 2160 at scale 1 both match "3840x2160". The first match lends its name.
    for (const DisplayInfo& screen : screens_)
        if (screen.pixelWidth() == w && screen.pixelHeight() == h) return size + u' ' + screen.name;
    return size;
}

}  // namespace brivon
