#pragma once

#include <QObject>

class QWebSocket;

namespace brivon {

// The largest text and binary messages a WebSocket accepts; a bigger one closes it with 1009
// (Qt's own check for text, a count of the frames for binary, which Qt caps only as a whole).
class MessageCaps : public QObject {
    Q_OBJECT

public:
    // Sets (or changes) the caps of the socket.
    static void apply(QWebSocket& socket, qint64 textBytes, qint64 binaryBytes);

private:
    explicit MessageCaps(QWebSocket& socket);

    qint64 binaryBytes_ = 0;
    qint64 received_ = 0;
};

}  // namespace brivon
