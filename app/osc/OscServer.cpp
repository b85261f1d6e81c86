/*
 * Takes OSC datagrams from a UDP socket to the commands they stand for. A read decodes the waiting
 * datagrams, asks for each message's target and queues it; a zero-interval timer then runs the
 * queue in short turns. User input seen by the application-wide event filter empties the queue
 * first. Both routes run commands one at a time through `runNext` and `handle`, where a failure
 * becomes the last error.
 */
#include "OscServer.h"

#include "settings/OscStatus.h"

#include "OscCodec.h"
#include "analytics/Analytics.h"
#include "show/EditorClock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QNetworkDatagram>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUdpSocket>

namespace brivon {

const state::Provider<std::shared_ptr<OscServer>> oscServerProvider{
    "oscServer", [](state::Ref& ref) {
        auto server = std::make_shared<OscServer>(ref.container(), ref.read(analyticsProvider));
        // The settings screen reads the receiver's state from its own holder, written only here.
        state::Container& container = ref.container();
        // The server is also the connection's context, so the raw pointer is never used after the
        // server is gone.
        QObject::connect(server.get(), &OscServer::changed, server.get(), [&container, raw = server.get()] {
            container.notifier(oscStatusProvider)
                .set(OscStatus{raw->isListening(), raw->port(), raw->lastError(), raw->lastMessage(),
                               raw->messageCount()});
        });
        // Weak, so that the dispose callback does not itself keep the server alive.
        const std::weak_ptr<OscServer> weak = server;
        ref.onDispose([weak] {
            if (auto owned = weak.lock()) owned->dispose();
        });
        return server;
    }};

namespace {

// Input by which the user gives a command on a screen.
bool isUserCommand(const QEvent& event) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    case QEvent::MouseMove:
        // A drag, such as a fader's.
        return static_cast<const QMouseEvent&>(event).buttons() != Qt::NoButton;
    default:
        return false;
    }
}

}  // namespace

OscServer::OscServer(state::Container& container, std::shared_ptr<Analytics> analytics, QObject* parent)
    : QObject(parent),
      commands_(container),
      clock_(container.read(editorClockProvider)),
      turn_(new QTimer(this)),
      analytics_(std::move(analytics)) {
    turn_->setSingleShot(true);
    // A zero interval fires after the events already waiting, so input and painting get their
    // chance between two turns.
    turn_->setInterval(0);
    connect(turn_, &QTimer::timeout, this, [this] { runTurn(); });
    // A filter on the application sees an event before its receiver does, which lets `catchUp`
    // finish before a widget reacts.
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
}

OscServer::~OscServer() {
    disposed_ = true;
    closeSocket();
}

void OscServer::notify() {
    if (!disposed_) emit changed();
}

void OscServer::start(int port) {
    if (disposed_) return;
    if (analytics_) analytics_->track(QStringLiteral("osc.start"));
    // Stopping first frees the port for a restart on the same number and drops queued commands. It
    // also notifies, so a start emits `changed` twice: once closed, once with the outcome.
    stop();
    auto* socket = new QUdpSocket(this);
    // The range is checked before the cast, which would otherwise wrap: 70000 would become port
    // 4464.
    const bool bound = port >= 0 && port <= 65535 &&
                       socket->bind(QHostAddress::AnyIPv4, static_cast<quint16>(port), QAbstractSocket::DontShareAddress);
    if (bound) {
        socket_ = socket;
        connect(socket, &QUdpSocket::readyRead, this, [this] { readPending(); });
        // Connected only after a successful bind, so a failed bind is reported just once, below.
        // An error here leaves the socket open: the server can be listening and have a last error.
        connect(socket, &QUdpSocket::errorOccurred, this, [this, socket, port] {
            qWarning().noquote() << QStringLiteral("[osc] erro na porta %1: %2").arg(port).arg(socket->errorString());
            lastError_ = FailureSummary{FailureKind::PortUnavailable, QString::number(port)};
            notify();
        });
        port_ = port;
        lastError_.reset();
        qInfo().noquote() << QStringLiteral("[osc] ouvindo na porta UDP %1").arg(port);
    } else {
        qWarning().noquote() << QStringLiteral("[osc] não foi possível abrir a porta %1: %2").arg(port).arg(socket->errorString());
        lastError_ = FailureSummary{FailureKind::PortUnavailable, QString::number(port)};
        delete socket;
    }
    notify();
}

void OscServer::stop() {
    closeSocket();
    notify();
}

void OscServer::dispose() {
    disposed_ = true;
    closeSocket();
}

void OscServer::closeSocket() {
    // Queue and timer are cleared before the socket check, so commands passed on earlier cannot
    // run after a stop even when no socket is open.
    queue_.clear();
    turn_->stop();
    if (!socket_) return;
    // Disconnecting first keeps the closing socket from calling back. Deletion is deferred because
    // a slot on `changed` may stop the server while one of this socket's signals is still being
    // delivered.
    socket_->disconnect(this);
    socket_->close();
    socket_->deleteLater();
    socket_ = nullptr;
}

void OscServer::readPending() {
    std::optional<OscMessage> last;
    while (socket_ && socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram();
        for (OscMessage& message : OscCodec::decode(datagram.data())) {
            ++messageCount_;
            last = message;
            // The target must be worked out before the message is moved into the queue.
            const OscTarget target = commands_.targetOf(message);
            queue_.push(std::move(message), target);
        }
    }
    if (!last) return;
    // Only the last message of a read is turned into text, and `changed` goes out once however
    // many datagrams were waiting.
    lastMessage_ = last->text();
    if (!queue_.empty() && !turn_->isActive()) turn_->start();
    notify();
}

void OscServer::runTurn() {
    ++turns_;
    // Compared afterwards, so several failures in one turn give at most one `changed`, and a
    // repeat of the same error gives none.
    const std::optional<FailureSummary> errorBefore = lastError_;
    // The command runs before the clock is checked, so even a slow one makes progress. With
    // commands of 3 ms and a budget of 8, the checks see 3, 6 and 9, and the turn ends after
    // three.
    const Duration started = clock_->now();
    while (runNext() && clock_->now() - started < turnBudget) {
    }
    if (!queue_.empty()) turn_->start();
    if (lastError_ != errorBefore) notify();
}

bool OscServer::runNext() {
    if (queue_.empty()) return false;
    // While this is set, input handled inside a command does not start `catchUp`, which would run
    // later commands in the middle of this one. The old value returns on every way out.
    const QScopedValueRollback<bool> running(running_, true);
    // The command has left the queue before it runs, so a value arriving meanwhile is queued anew
    // instead of replacing it.
    for (const OscMessage& message : queue_.take(1)) handle(message);
    return true;
}

void OscServer::catchUp() {
    const std::optional<FailureSummary> errorBefore = lastError_;
    // No budget applies here: the input waits until the queue is empty.
    while (runNext()) {
    }
    turn_->stop();
    if (lastError_ != errorBefore) notify();
}

bool OscServer::eventFilter(QObject* watched, QEvent* event) {
    if (!running_ && !queue_.empty() && isUserCommand(*event)) catchUp();
    return QObject::eventFilter(watched, event);
}

// Does not emit `changed` itself; `runTurn` and `catchUp` compare the error before and after. An
// exception ends only this command, and the next one still runs.
void OscServer::handle(const OscMessage& message) {
    try {
        commands_.run(message);
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("[osc] comando falhou: %1: %2").arg(message.address, QString::fromUtf8(error.what()));
        const auto* known = dynamic_cast<const UserError*>(&error);
        const bool told = known && known->kind() != FailureKind::Unexpected;
        // Only a user error of a specific kind keeps its kind; others become a general command
        // failure. A later success does not clear the error, but a successful `start` does.
        lastError_ = FailureSummary{told ? known->kind() : FailureKind::OscCommandFailed, message.address};
    }
}

}  // namespace brivon
