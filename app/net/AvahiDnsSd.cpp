/*
 * Announces and discovers DNS-SD services through the Avahi client library, each object running
 * its own client on its own AvahiQtPoll. An announcement follows Avahi's states: a running client
 * leads to publish, which fills and commits an entry group, and a name collision leads through
 * rename back to publish. A browse opens a resolver for each interface, protocol and instance it
 * sees and hands the results to the caller's handlers. Avahi's callbacks get the object as
 * userdata, so the client is freed before the object's members go.
 */
#include "AvahiDnsSd.h"

#include "AvahiQtPoll.h"
#include "NetGuard.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <QDebug>
#include <QMap>

#include <tuple>

namespace brivon {

const state::Provider<std::shared_ptr<DnsSd>> dnsSdProvider{
    "dnsSd", [](state::Ref&) -> std::shared_ptr<DnsSd> { return std::make_shared<AvahiDnsSd>(); }};

namespace {

QString avahiError(int code) {
    return QString::fromUtf8(avahi_strerror(code));
}

// DNS labels hold at most 63 bytes: a longer instance name is cut at a character boundary.
QByteArray instanceLabel(const QString& name) {
    QString cut = name;
    while (cut.toUtf8().size() > 63) cut.chop(1);
    // Chopping may have removed only the second half of a surrogate pair; the half left behind is
    // no character and goes too.
    if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
    return cut.toUtf8();
}

// TXT strings hold at most 255 bytes each.
AvahiStringList* txtList(const TxtEntries& entries) {
    AvahiStringList* list = nullptr;
    // Avahi adds each pair at the head of its list, so walking backwards keeps the order of the
    // entries.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        QByteArray value = it->second.toUtf8();
        const QByteArray key = it->first.toUtf8();
        QString shortened = it->second;
        // The 1 is the "=" between key and value: a key of 2 bytes leaves 252 for the value. An
        // empty value ends the loop whatever the key's length.
        while (key.size() + 1 + value.size() > 255 && !shortened.isEmpty()) {
            shortened.chop(1);
            value = shortened.toUtf8();
        }
        list = avahi_string_list_add_pair(list, key.constData(), value.constData());
    }
    return list;
}

// Copies the list into Qt strings and leaves the list itself to its owner. Items that cannot be
// split are skipped, and a key without "=" gets a null string as its value.
TxtEntries txtEntries(AvahiStringList* list) {
    TxtEntries entries;
    for (AvahiStringList* item = list; item; item = avahi_string_list_get_next(item)) {
        char* key = nullptr;
        char* value = nullptr;
        size_t size = 0;
        if (avahi_string_list_get_pair(item, &key, &value, &size) != 0) continue;
        entries.emplace_back(QString::fromUtf8(key), value ? QString::fromUtf8(value, qsizetype(size)) : QString());
        // Avahi allocated both strings, so they go back through its own free function; it accepts
        // the null value of a key without one.
        avahi_free(key);
        avahi_free(value);
    }
    return entries;
}

// One announced service, which stays published while this object lives. Name collisions are
// resolved by renaming, so instanceName can change after construction.
class AvahiAnnouncement : public DnsSdAnnouncement {
public:
    AvahiAnnouncement(const ServiceRecord& record, std::function<void(const QString&)> failed)
        : record_(record), name_(instanceLabel(record.instanceName)), failed_(std::move(failed)) {
        int error = 0;
        // Avahi may call clientChanged before this returns, while client_ is still null. That is
        // why publish takes the client as a parameter.
        client_ = avahi_client_new(poll_.api(), AvahiClientFlags(0), &AvahiAnnouncement::clientChanged, this, &error);
        if (!client_) throw DnsSdError(avahiError(error).toStdString());
        // A failure noted during that early callback becomes an exception. The destructor does not
        // run for a constructor that throws, so the client is released here.
        if (failure_) {
            const QString reason = *failure_;
            release();
            throw DnsSdError(reason.toStdString());
        }
    }
    ~AvahiAnnouncement() override { release(); }

    QString instanceName() const override { return QString::fromUtf8(name_); }

private:
    void release() {
        // Freeing the client frees its entry group too.
        if (client_) avahi_client_free(client_);
        client_ = nullptr;
        group_ = nullptr;
    }

    // Keeps the first failure and ignores later ones, so the callback runs at most once.
    void fail(const QString& reason) {
        if (failure_) return;
        failure_ = reason;
        // Failures during the constructor are thrown from it instead.
        if (client_ && failed_) failed_(reason);
    }

    void publish(AvahiClient* client) {
        if (!group_) group_ = avahi_entry_group_new(client, &AvahiAnnouncement::groupChanged, this);
        if (!group_) return fail(avahiError(avahi_client_errno(client)));
        // A group that already has entries is being published; adding the service again would make
        // it collide with itself.
        if (!avahi_entry_group_is_empty(group_)) return;
        // Adding reports a collision at once when the name is already taken on this machine; each
        // round then tries the next name. The TXT list is rebuilt and freed within the round.
        for (;;) {
            AvahiStringList* txt = txtList(record_.txt);
            const int result = avahi_entry_group_add_service_strlst(
                group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name_.constData(),
                record_.type.toUtf8().constData(), nullptr, nullptr, record_.port, txt);
            avahi_string_list_free(txt);
            if (result == AVAHI_ERR_COLLISION) {
                rename();
                continue;
            }
            if (result < 0) return fail(avahiError(result));
            break;
        }
        // The commit only starts the registration. A collision with another host shows up later,
        // in groupChanged.
        if (const int result = avahi_entry_group_commit(group_); result < 0) fail(avahiError(result));
    }

    // Moves on to Avahi's next alternative, such as "Name #2" after "Name". The name is only
    // stored here; the caller has to publish again.
    void rename() {
        char* next = avahi_alternative_service_name(name_.constData());
        qDebug().noquote() << "[station] bonjour: nome" << QString::fromUtf8(name_) << "em uso; anunciando como"
                           << QString::fromUtf8(next);
        name_ = next;
        avahi_free(next);
    }

    static void clientChanged(AvahiClient* client, AvahiClientState state, void* userdata) {
        auto* self = static_cast<AvahiAnnouncement*>(userdata);
        guarded("[station] bonjour:", [&] {
            switch (state) {
                // Also reached again after a host name change; the group was reset by then, so
                // publish finds it empty and refills it.
                case AVAHI_CLIENT_S_RUNNING:
                    self->publish(client);
                    break;
                case AVAHI_CLIENT_S_COLLISION:
                case AVAHI_CLIENT_S_REGISTERING:
                    // The host name changes: the service is announced again once it is settled.
                    if (self->group_) avahi_entry_group_reset(self->group_);
                    break;
                case AVAHI_CLIENT_FAILURE:
                    self->fail(avahiError(avahi_client_errno(client)));
                    break;
                case AVAHI_CLIENT_CONNECTING:
                    break;
            }
        });
    }

    static void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata) {
        auto* self = static_cast<AvahiAnnouncement*>(userdata);
        guarded("[station] bonjour:", [&] {
            if (state == AVAHI_ENTRY_GROUP_COLLISION) {
                self->rename();
                // The reset has to come before publish, which leaves a group with entries alone.
                avahi_entry_group_reset(group);
                self->publish(avahi_entry_group_get_client(group));
            } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
                self->fail(avahiError(avahi_client_errno(avahi_entry_group_get_client(group))));
            }
        });
    }

    ServiceRecord record_;
    // The UTF-8 label in use now, which may be shorter than the record's instance name or carry a
    // suffix from rename.
    QByteArray name_;
    std::function<void(const QString&)> failed_;
    std::optional<QString> failure_;
    // Must outlive the client that runs on it: release frees the client before the members are
    // destroyed.
    AvahiQtPoll poll_;
    // Null until avahi_client_new has returned, which is how fail tells construction from later
    // running.
    AvahiClient* client_ = nullptr;
    // Owned by the client, so it is never freed by itself.
    AvahiEntryGroup* group_ = nullptr;
};

// One running search for a service type. Browser events open and close resolvers, and the
// resolvers report the addresses, port and TXT entries.
class AvahiBrowse : public DnsSdBrowse {
public:
    AvahiBrowse(const QString& type, DnsSdBrowseHandlers handlers)
        : type_(type.toUtf8()), handlers_(std::move(handlers)) {
        int error = 0;
        client_ = avahi_client_new(poll_.api(), AvahiClientFlags(0), nullptr, nullptr, &error);
        if (!client_) throw DnsSdError(avahiError(error).toStdString());
        // Stations are reached over IPv4 only.
        browser_ = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, type_.constData(), nullptr,
                                             AvahiLookupFlags(0), &AvahiBrowse::browsed, this);
        // The destructor does not run after a throw here, so the client is freed by hand.
        if (!browser_) {
            const QString reason = avahiError(avahi_client_errno(client_));
            avahi_client_free(client_);
            throw DnsSdError(reason.toStdString());
        }
    }
    // Freeing the client frees its browser and resolvers.
    ~AvahiBrowse() override { avahi_client_free(client_); }

private:
    using Key = std::tuple<AvahiIfIndex, AvahiProtocol, QString>;

    static void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                        const char* name, const char* type, const char* domain, AvahiLookupResultFlags,
                        void* userdata) {
        auto* self = static_cast<AvahiBrowse*>(userdata);
        guarded("[dnssd]", [&] {
            // Events that concern no single service, such as the end of the cached results, come
            // without a name.
            const QString instance = QString::fromUtf8(name ? name : "");
            const Key key{interface, protocol, instance};
            if (event == AVAHI_BROWSER_NEW) {
                // A repeated event for the same key must not replace the stored resolver, or the
                // first one could no longer be freed on removal.
                if (self->resolvers_.contains(key)) return;
                // Kept until the service goes away, so changes of its record are reported too.
                AvahiServiceResolver* resolver =
                    avahi_service_resolver_new(self->client_, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                               AvahiLookupFlags(0), &AvahiBrowse::resolved, self);
                if (resolver) self->resolvers_.insert(key, resolver);
            } else if (event == AVAHI_BROWSER_REMOVE) {
                // take also removes the entry, so the map does not keep a freed pointer and the
                // service can be added again later.
                if (AvahiServiceResolver* resolver = self->resolvers_.take(key)) avahi_service_resolver_free(resolver);
                if (self->handlers_.lost) self->handlers_.lost(instance);
            }
        });
    }

    static void resolved(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
                         const char*, const char*, const char*, const AvahiAddress* address, uint16_t port,
                         AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
        auto* self = static_cast<AvahiBrowse*>(userdata);
        guarded("[dnssd]", [&] {
            // A failed lookup is passed over without a report; the resolver stays open and may
            // still find the service later.
            if (event != AVAHI_RESOLVER_FOUND || !address) return;
            char text[AVAHI_ADDRESS_STR_MAX] = {};
            avahi_address_snprint(text, sizeof text, address);
            // Each call carries a single address, so a service reachable in several ways is
            // reported several times under the same instance name.
            const ResolvedService service{.instanceName = QString::fromUtf8(name ? name : ""),
                                          .addresses = {QString::fromUtf8(text)},
                                          .port = port,
                                          .txt = txtEntries(txt)};
            if (self->handlers_.resolved) self->handlers_.resolved(service);
        });
    }

    QByteArray type_;
    DnsSdBrowseHandlers handlers_;
    AvahiQtPoll poll_;
    AvahiClient* client_ = nullptr;
    AvahiServiceBrowser* browser_ = nullptr;
    // The open resolvers, by interface, protocol and instance name. The client owns them; the map
    // serves to find the one to free when a service goes away.
    QMap<Key, AvahiServiceResolver*> resolvers_;
};

}  // namespace

// Throws DnsSdError when the client cannot be set up; later failures reach the callback.
// Destroying the result withdraws the service.
std::unique_ptr<DnsSdAnnouncement> AvahiDnsSd::announce(const ServiceRecord& record,
                                                        std::function<void(const QString&)> failed) {
    return std::make_unique<AvahiAnnouncement>(record, std::move(failed));
}

// Throws DnsSdError when the search cannot start. The handlers are called until the result is
// destroyed.
std::unique_ptr<DnsSdBrowse> AvahiDnsSd::browse(const QString& type, DnsSdBrowseHandlers handlers) {
    return std::make_unique<AvahiBrowse>(type, std::move(handlers));
}

}  // namespace brivon
