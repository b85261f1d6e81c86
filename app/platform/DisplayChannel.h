#pragma once

#include "DisplayInfo.h"
#include "ExternalDisplayInfo.h"
#include "model/OrderedMap.h"
#include "uiengine/MethodChannel.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brivon {

class Analytics;
class AppLocalizations;
class NetOutputs;
struct OutputState;

// The app's end of "app.brivon/display": tells the host the media root, lists the screens, opens
// and closes output windows, sends each output's state, and keeps the connected outputs from the
// host's calls merged with the outputs linked to stations. Emits `changed` whenever the screens or
// the connected outputs change. Without a host handler every call does nothing: no screens, and
// only network outputs are connected.
class DisplayChannel : public QObject {
    Q_OBJECT

public:
    static inline const QString channelName = QStringLiteral("app.brivon/display");
    // The output the host opens by itself, and the one calls without an id mean.
    static inline const QString firstOutputId = QStringLiteral("out-1");

    // The message set current at the moment of use (names of screens without one).
    using Localizations = std::function<std::shared_ptr<const AppLocalizations>()>;
    using Connected = OrderedMap<ExternalDisplayInfo>;

    // Installs the handler of the host's calls, then sends "ready" with the media root ("" when
    // the media store is not initialised) and asks for the screens, without waiting for either.
    DisplayChannel(ui::Messenger messenger, const QString& mediaRoot, std::shared_ptr<Analytics> analytics,
                   Localizations l10n, QObject* parent = nullptr);

    // Asks the host for the screens. An error answer or a missing handler empties the list; an
    // entry that cannot be read fails the future and keeps the list as it was.
    QFuture<void> refreshDisplays();
    // The futures fail with the host's error answer (MethodCallFailed).
    QFuture<void> openOutput(const QString& outputId, const std::optional<QString>& screenId = std::nullopt);
    QFuture<void> closeOutput(const QString& outputId);
    QFuture<void> sendOutput(const QString& outputId, const OutputState& state);
    // Sends an encoded output state; true when the host took it, false when no host handler did.
    QFuture<bool> deliverOutput(const QString& outputId, const QString& stateJson);
    // The host of this system does not act on it; errors are ignored.
    void setExternalEnabled(bool enabled);

    const std::vector<DisplayInfo>& screens() const { return screens_; }
    // The host's outputs, then every connected network output (which replaces a host entry of
    // the same id) with size 0 × 0 and the station's name.
    Connected connected() const;
    bool isConnected() const { return !connected().empty(); }
    // "out-1" when connected, else the first connected output.
    std::optional<ExternalDisplayInfo> display() const;
    bool isOutputConnected(const QString& outputId) const;
    // Whether the host shows that output in a window or on a screen of this computer.
    bool isWindowOpen(const QString& outputId) const { return hostConnected_.contains(outputId); }

    // The network outputs whose changes this channel passes on; null for none.
    void setNetOutputs(std::shared_ptr<NetOutputs> outputs);
    void setOnMediaReset(std::function<void()> callback) { onMediaReset_ = std::move(callback); }

signals:
    void changed();

private:
    // Failures of a refresh nobody waits for are only logged.
    void refreshUnawaited();
    void handle(const ui::MethodCall& call, const ui::MethodResponder& respond);
    void connectDisplay(const ui::ChannelValue& arguments);
    // True when a host handler answered; an error answer fails the future when it reaches the caller.
    QFuture<bool> call(const QString& method, const ui::ChannelValue& arguments, bool errorsReachCaller);
    // "3840x2160", followed by a blank and the name of the first screen of that pixel size.
    QString analyticsLabel(const ExternalDisplayInfo& output) const;

    ui::MethodChannel channel_;
    std::shared_ptr<Analytics> analytics_;
    Localizations l10n_;
    std::vector<DisplayInfo> screens_;
    Connected hostConnected_;
    std::shared_ptr<NetOutputs> netOutputs_;
    QMetaObject::Connection netConnection_;
    std::function<void()> onMediaReset_;
};

}  // namespace brivon
