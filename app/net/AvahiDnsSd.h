#pragma once

#include "DnsSd.h"

namespace brivon {

// DNS-SD through avahi-daemon (its client library, on the system D-Bus), driven by Qt's event
// loop. Each announcement and browse has its own connection to the daemon.
class AvahiDnsSd : public DnsSd {
public:
    std::unique_ptr<DnsSdAnnouncement> announce(const ServiceRecord& record,
                                                std::function<void(const QString&)> failed) override;
    std::unique_ptr<DnsSdBrowse> browse(const QString& type, DnsSdBrowseHandlers handlers) override;
};

}  // namespace brivon
