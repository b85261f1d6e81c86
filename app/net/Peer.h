#pragma once

#include "PeerRole.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QWebSocket;

namespace brivon {

// One paired connection of a station server, owned by the server while paired. Callers hold it
// to address that peer; two peers are told apart by identity.
struct Peer {
    int id = 0;
    PeerRole role = PeerRole::control;
    // The hello's name (control characters removed, at most 64 characters), else the address.
    QString name;
    // The remote IP address as text, "?" when the connection does not tell.
    QString address;
    // The desk's asset server port from the hello; none when it serves no media.
    std::optional<int> assetsPort;
    QPointer<QWebSocket> socket;

    // "http://" address ":" assets port; none without an assets port.
    std::optional<QString> assetsBase() const;
};

using PeerPtr = std::shared_ptr<Peer>;

}  // namespace brivon
