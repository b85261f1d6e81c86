/*
 * Settles at launch which process runs: a lock file decides the holder, and a local socket carries
 * the paths of later launches to it. forwardToRunning tries the lock, then deliver, then the lock
 * again, so an instance that is ending can be replaced. On the holder's side accept reads the
 * list, answers with one byte and emits launched, which needs a running event loop.
 */
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

namespace brivon::host {

namespace {
constexpr int waitMs = 5000;
// Compared with the unread bytes of a message that is still incomplete: 1048576 of them at most.
constexpr qint64 maxMessageBytes = 1 << 20;
constexpr char accepted = '1';
// Writer and reader must set the same version, or the list written by one launch could be misread
// by the other.
constexpr auto streamVersion = QDataStream::Qt_6_4;

QString socketPath(const QString& folder) {
    return folder + QStringLiteral("/brivon.socket");
}

// The kernel reports the peer's user, so the other process cannot choose it. A failed query counts
// as another user.
bool sameUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return false;
    return peer.uid == geteuid();
}
}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent),
      folder_(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

SingleInstance::Outcome SingleInstance::forwardToRunning(const QStringList& paths) {
    if (folder_.isEmpty() || !QDir().mkpath(folder_)) {
        qWarning().noquote() << "[brivon] sem pasta de execução do usuário: arquivos de outras execuções não chegam";
        return Outcome::runHere;
    }
    // Kept as a member because destroying a QLockFile releases its lock: this object must live as
    // long as the process is to hold its place.
    lock_ = std::make_unique<QLockFile>(folder_ + QStringLiteral("/brivon.lock"));
    // Only a lock whose process has ended is stale, however old it is.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        listen();
        return Outcome::runHere;
    }
    // The lock could not be made at all, so nothing tells whether another instance runs; this one
    // goes on without listening.
    if (lock_->error() != QLockFile::LockFailedError) {
        qWarning().noquote() << "[brivon] não foi possível travar" << lock_->fileName();
        return Outcome::runHere;
    }

    const Delivery delivery = deliver(paths);
    if (delivery == Delivery::confirmed) return Outcome::handedOver;
    // An instance that is ending takes no more files but holds its lock until it is gone.
    if (lock_->tryLock(waitMs)) {
        qWarning().noquote() << "[brivon] a instância em execução não recebeu os arquivos; esta toma o seu lugar";
        listen();
        return Outcome::runHere;
    }
    // Without a connection the paths never left this process, so it can open them itself.
    // Unconfirmed ones may have been read by the other instance, and running here as well could
    // open them twice.
    if (delivery == Delivery::noConnection) {
        qWarning().noquote() << "[brivon] a instância em execução não respondeu; esta segue sozinha";
        return Outcome::runHere;
    }
    qWarning().noquote() << "[brivon] a instância em execução não confirmou os arquivos; eles não foram abertos";
    return Outcome::failed;
}

SingleInstance::Delivery SingleInstance::deliver(const QStringList& paths) const {
    // The running instance may still be starting to listen.
    QLocalSocket socket;
    // 5000 / 100 gives 50 tries; when each is refused at once, the sleeps between them add up to
    // about 5 seconds.
    for (int tries = 0; tries < waitMs / 100; ++tries) {
        socket.connectToServer(socketPath(folder_));
        if (socket.waitForConnected(100)) break;
        socket.abort();
        QThread::msleep(100);
    }
    if (socket.state() != QLocalSocket::ConnectedState) return Delivery::noConnection;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << paths;
    socket.write(message);
    // Writing and waiting for the reply each have their own time limit. A timeout, a closed
    // connection or a different byte all count as unconfirmed.
    if (!socket.waitForBytesWritten(waitMs) || !socket.waitForReadyRead(waitMs) || socket.read(1) != QByteArray(1, accepted))
        return Delivery::unconfirmed;
    return Delivery::confirmed;
}

// Call only with the lock held: removing the socket would otherwise cut off an instance that is
// still listening on it.
void SingleInstance::listen() {
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left behind by an instance that ended without cleaning up.
    QLocalServer::removeServer(socketPath(folder_));
    if (!server_->listen(socketPath(folder_))) {
        qWarning().noquote() << "[brivon] não foi possível ouvir outras execuções:" << server_->errorString();
        // With no server isListening() is false, though the lock stays held: later launches find
        // no connection and run on their own.
        server_.reset();
        return;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    // Past the event loop nobody would open what a later launch hands over; that launch then
    // waits for this one to end and takes its place.
    if (const QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            if (server_) server_->close();
        });
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(*socket)) {
            qWarning().noquote() << "[brivon] conexão de outro usuário recusada";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QDataStream in(socket);
            in.setVersion(streamVersion);
            // A list may arrive in pieces. A failed commit puts the bytes already read back, so
            // the next readyRead starts again from the beginning of the message.
            in.startTransaction();
            QStringList paths;
            in >> paths;
            if (!in.commitTransaction()) {
                // Wait for the rest of a message, within reason.
                if (in.status() != QDataStream::ReadPastEnd || socket->bytesAvailable() > maxMessageBytes)
                    socket->abort();
                return;
            }
            // Answered before the signal, so the sender does not wait while the files are opened:
            // the byte confirms receipt, not opening.
            socket->write(QByteArray(1, accepted));
            socket->disconnectFromServer();
            emit launched(paths);
        });
    }
}

}  // namespace brivon::host
