#pragma once

// OSC datagrams as a sender writes them (an address, at most one float, bundles of them) and a
// port for a receiver.
#include <QByteArray>
#include <QHostAddress>
#include <QUdpSocket>
#include <QtEndian>

#include <bit>
#include <optional>
#include <vector>

namespace brivon::testing {

// A string ended by NUL and padded to four bytes.
inline QByteArray padded(QByteArray bytes) {
    bytes.append('\0');
    while (bytes.size() % 4 != 0) bytes.append('\0');
    return bytes;
}

// A message with one float argument, or none.
inline QByteArray message(const char* address, std::optional<float> value = std::nullopt) {
    if (!value) return padded(address);
    char bytes[4];
    qToBigEndian(std::bit_cast<quint32>(*value), bytes);
    return padded(address) + padded(",f") + QByteArray(bytes, 4);
}

// A bundle to be run at once.
inline QByteArray bundle(const std::vector<QByteArray>& messages) {
    QByteArray out("#bundle\0\0\0\0\0\0\0\0\1", 16);
    for (const QByteArray& element : messages) {
        char size[4];
        qToBigEndian(qint32(element.size()), size);
        out += QByteArray(size, 4) + element;
    }
    return out;
}

// A loopback port that nothing listens on now.
inline quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

}  // namespace brivon::testing
