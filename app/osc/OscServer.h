#pragma once

#include "OscCommands.h"
#include "OscMessage.h"
#include "OscQueue.h"
#include "state/Provider.h"
#include "state/UserError.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;
class QUdpSocket;

namespace brivon {

class Analytics;
class EditorClock;

// Receives OSC over UDP on all IPv4 interfaces; never answers. Every pending datagram is read
// and decoded at once, so the socket is emptied at every turn; the commands wait in a queue that
// merges repeated values and run in turns of the event loop, each turn for as long as its budget
// on the editor's clock, so a flood never holds the loop. Before the user's input reaches a screen,
// every command received so far runs, so none of them can undo what the user then does.
// Emits `changed` after each start, stop, socket error and read, and after a turn whose commands
// changed the last error; never after dispose.
class OscServer : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultPort = 12345;
    // How long one turn of the event loop may run queued commands; at least one runs, and the
    // rest wait for the next turn.
    static constexpr std::chrono::milliseconds turnBudget{8};

    OscServer(state::Container& container, std::shared_ptr<Analytics> analytics, QObject* parent = nullptr);
    ~OscServer() override;

    // Closes any open socket and binds `port`; a failed bind keeps the previous port and sets
    // `lastError`.
    void start(int port);
    // Closes the socket and drops the commands not run yet; the port, the last error and the
    // counters stay.
    void stop();
    void dispose();
    // Runs one message; a command error becomes `lastError`.
    void handle(const OscMessage& message);

    bool isListening() const { return socket_ != nullptr; }
    int port() const { return port_; }
    // What a user is told of the last failure; the developer's detail went to the log.
    const std::optional<FailureSummary>& lastError() const { return lastError_; }
    const std::optional<QString>& lastMessage() const { return lastMessage_; }
    // Every message received, also those merged away or ignored.
    int messageCount() const { return messageCount_; }
    // Commands received and not run yet.
    std::size_t pendingCommands() const { return queue_.size(); }
    // Turns of the event loop that ran queued commands.
    int turns() const { return turns_; }

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void notify();
    void readPending();
    void runTurn();
    // Runs every queued command at once.
    void catchUp();
    // Runs the next queued command; false when there is none.
    bool runNext();
    void closeSocket();

    OscCommands commands_;
    std::shared_ptr<EditorClock> clock_;
    OscQueue queue_;
    // A queued command is running; input handled meanwhile leaves the queue alone.
    bool running_ = false;
    // Fires at the next turn of the event loop while commands wait.
    QTimer* turn_;
    int turns_ = 0;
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
