/*
 * Hangs one counter on the socket as its child, which adds up the frames of a binary message and
 * closes the socket once they pass the cap. Calling apply again finds that child and only changes
 * its cap.
 */
#include "MessageCaps.h"

#include <QWebSocket>

#include <algorithm>

namespace brivon {

MessageCaps::MessageCaps(QWebSocket& socket) : QObject(&socket) {
    QObject::connect(&socket, &QWebSocket::binaryFrameReceived, this,
                     [this, &socket](const QByteArray& frame, bool last) {
                         received_ += frame.size();
                         if (received_ > binaryBytes_) {
                             received_ = 0;
                             socket.close(QWebSocketProtocol::CloseCodeTooMuchData);
                         } else if (last) {
                             received_ = 0;
                         }
                     });
}

void MessageCaps::apply(QWebSocket& socket, qint64 textBytes, qint64 binaryBytes) {
    auto* caps = socket.findChild<MessageCaps*>(QString(), Qt::FindDirectChildrenOnly);
    if (!caps) caps = new MessageCaps(socket);
    caps->binaryBytes_ = binaryBytes;
    // Qt's limits cover both kinds: with text 1000 and binary 200, a binary message of 300 passes
    // Qt and is stopped by the frame count.
    const quint64 largest = quint64(std::max(textBytes, binaryBytes));
    socket.setMaxAllowedIncomingFrameSize(largest);
    socket.setMaxAllowedIncomingMessageSize(largest);
}

}  // namespace brivon
