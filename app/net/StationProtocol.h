#pragma once

#include <QString>

namespace brivon::station {

// The version sent as "ver" in hello and welcome and as the TXT value.
inline constexpr int protocolVersion = 1;
// The announced station's port; a port the system picks when it cannot be bound.
inline constexpr quint16 defaultPort = 47100;

inline const QString serviceType = QStringLiteral("_brivon._tcp");
inline const QString cameraServiceType = QStringLiteral("_brivon-cam._tcp");
// Instance names are this prefix followed by the device name.
inline const QString instancePrefix = QStringLiteral("Brivon · ");

inline const QString socketPath = QStringLiteral("/ws");
inline const QString assetPath = QStringLiteral("/asset");

// What a peer reports as its last error.
namespace errors {
inline const QString timeout = QStringLiteral("TIMEOUT");
inline const QString badVersion = QStringLiteral("BAD_VERSION");
inline const QString badCode = QStringLiteral("BAD_CODE");
inline const QString badHello = QStringLiteral("BAD_HELLO");
inline const QString kicked = QStringLiteral("KICKED");
inline const QString closed = QStringLiteral("CLOSED");
inline const QString cancelled = QStringLiteral("CANCELLED");
// A remembered station seen at another host: its code is asked for again, none was checked.
inline const QString moved = QStringLiteral("MOVED");
// The socket's own failures, told apart for the user; the system's text goes to the log.
inline const QString refused = QStringLiteral("REFUSED");
inline const QString unreachable = QStringLiteral("UNREACHABLE");
inline const QString network = QStringLiteral("NETWORK");
}  // namespace errors

// The largest messages a paired side accepts.
inline constexpr qint64 textMessageBytes = 32 * 1024 * 1024;
inline constexpr qint64 binaryMessageBytes = 16 * 1024 * 1024;

// The close reason of a kick.
inline const QString kickedReason = QStringLiteral("kicked");

}  // namespace brivon::station
