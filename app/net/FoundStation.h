#pragma once

#include <QString>

#include <optional>

namespace brivon {

// A station seen by DNS-SD, remembered, or typed in by the user. Immutable.
struct FoundStation {
    QString name;
    // IPv4 address text (or whatever the user typed).
    QString host;
    int port = 0;
    // It announces a camera; false for records not built from DNS-SD.
    bool camera = false;
    // The id the station announces in its TXT record; none when it announced none, or when the
    // record was not built from DNS-SD and nothing was remembered.
    std::optional<QString> stationId;

    // Host, ":" and port.
    QString id() const { return keyOf(host, port); }

    static QString keyOf(const QString& host, int port) { return host + u':' + QString::number(port); }

    bool operator==(const FoundStation&) const = default;
};

}  // namespace brivon
