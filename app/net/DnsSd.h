#pragma once

#include "state/Provider.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace brivon {

// DNS-SD could not announce or browse (no daemon, a refused record).
class DnsSdError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TxtEntries = std::vector<std::pair<QString, QString>>;

// A service to announce.
struct ServiceRecord {
    QString type;
    QString instanceName;
    quint16 port = 0;
    TxtEntries txt;
};

// A browsed service once resolved.
struct ResolvedService {
    QString instanceName;
    // The resolved host addresses as text, in the order they came.
    std::vector<QString> addresses;
    quint16 port = 0;
    TxtEntries txt;

    // The TXT value of a key, or none.
    std::optional<QString> txtValue(const QString& key) const;
};

// A running announcement; destroying it withdraws the service.
class DnsSdAnnouncement {
public:
    virtual ~DnsSdAnnouncement() = default;
    // The instance name in use: the requested one, or another chosen after a name collision.
    virtual QString instanceName() const = 0;
};

// A running browse; destroying it stops browsing. Its callbacks run on the event loop.
class DnsSdBrowse {
public:
    virtual ~DnsSdBrowse() = default;
};

struct DnsSdBrowseHandlers {
    // A service was resolved, or its record changed.
    std::function<void(const ResolvedService&)> resolved;
    // A service by that instance name went away.
    std::function<void(const QString& instanceName)> lost;
};

// Announcing and browsing DNS-SD services on the local network.
class DnsSd {
public:
    virtual ~DnsSd() = default;
    // Throws DnsSdError when the announcement cannot start; later failures go to `failed`.
    virtual std::unique_ptr<DnsSdAnnouncement> announce(const ServiceRecord& record,
                                                        std::function<void(const QString&)> failed) = 0;
    // Throws DnsSdError when browsing cannot start.
    virtual std::unique_ptr<DnsSdBrowse> browse(const QString& type, DnsSdBrowseHandlers handlers) = 0;
};

// The system's DNS-SD service (avahi-daemon) of a UI engine.
extern const state::Provider<std::shared_ptr<DnsSd>> dnsSdProvider;

}  // namespace brivon
