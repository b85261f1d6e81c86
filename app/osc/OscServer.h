#pragma once

#include "OscCommands.h"
#include "OscMessage.h"
#include "state/Provider.h"
#include "state/UserError.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QUdpSocket;

namespace brivon {

class Analytics;

// Receives OSC over UDP on all IPv4 interfaces and runs every message at once; never answers.
// Emits `changed` after each start, stop, socket error and datagram; never after dispose.
class OscServer : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultPort = 12345;

    OscServer(state::Container& container, std::shared_ptr<Analytics> analytics, QObject* parent = nullptr);
    ~OscServer() override;

    // Closes any open socket and binds `port`; a failed bind keeps the previous port and sets
    // `lastError`.
    void start(int port);
    // Closes the socket; the port, the last error and the counters stay.
    void stop();
    void dispose();
    // Runs one message; a command error becomes `lastError`.
    void handle(const OscMessage& message);

    bool isListening() const { return socket_ != nullptr; }
    int port() const { return port_; }
    // What a user is told of the last failure; the developer's detail went to the log.
    const std::optional<FailureSummary>& lastError() const { return lastError_; }
    const std::optional<QString>& lastMessage() const { return lastMessage_; }
    int messageCount() const { return messageCount_; }

signals:
    void changed();

private:
    void notify();
    void readPending();
    void closeSocket();

    OscCommands commands_;
    std::shared_ptr<Analytics> analytics_;
    QUdpSocket* socket_ = nullptr;
    int port_ = defaultPort;
    std::optional<FailureSummary> lastError_;
    std::optional<QString> lastMessage_;
    int messageCount_ = 0;
    bool disposed_ = false;
};

extern const state::Provider<std::shared_ptr<OscServer>> oscServerProvider;

}  // namespace brivon
