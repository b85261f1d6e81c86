#pragma once

#include "state/Provider.h"
#include "uiengine/ChannelValue.h"
#include "uiengine/MethodChannel.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace brivon {

struct PushToken {
    QString token;
    QString provider;
    bool sandbox = false;
};

// The data of a push message, keys and values as texts.
struct PushMessage {
    std::vector<std::pair<QString, QString>> data;
    std::optional<QString> value(const QString& key) const;
};

// The push channel "kel_platform/push": a host may call "onToken", "onMessage" and "onOpened",
// which come out as tokens, foreground messages and opened messages; every call is answered with
// null. This system's host never calls it, and Linux has no push service, so nothing arrives and
// the token, the initial message, the preparation and the unread badge do nothing.
class PushPlatform : public QObject {
    Q_OBJECT

public:
    static inline const QString channelName = QStringLiteral("kel_platform/push");

    explicit PushPlatform(ui::Messenger messenger);

    QFuture<void> prepare() { return QtFuture::makeReadyFuture(); }
    QFuture<std::optional<PushToken>> token() { return QtFuture::makeReadyFuture(std::optional<PushToken>()); }
    QFuture<std::optional<PushMessage>> initialMessage() {
        return QtFuture::makeReadyFuture(std::optional<PushMessage>());
    }
    QFuture<void> setUnreadCount(int) { return QtFuture::makeReadyFuture(); }

    // Every non-null entry but "aps", "title" and "body"; throws std::invalid_argument when
    // "title" or "body" is there and not a text. Arguments that are not a map count as empty.
    static PushMessage messageFrom(const ui::ChannelValue& arguments);

signals:
    void tokenReceived(const brivon::PushToken& token);
    void foregroundMessage(const brivon::PushMessage& message);
    void openedMessage(const brivon::PushMessage& message);

private:
    ui::MethodChannel channel_;
};

// The engine's push channel.
extern const state::Provider<std::shared_ptr<PushPlatform>> pushPlatformProvider;

}  // namespace brivon
