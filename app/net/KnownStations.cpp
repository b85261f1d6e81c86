/*
 * Keeps the list of paired stations in two stores: the records as JSON in the preferences, their
 * pairing codes in the secure store under each record's key. load fills the list at once and the
 * codes as their reads finish. Changes then edit the list in memory, save it to both stores and
 * notify, in that order. A failure in either store is caught here, and the list in memory stays in
 * use.
 */
#include "KnownStations.h"

#include "settings/PreferenceStore.h"
#include "state/WhenFinished.h"
#include "storage/SecureStore.h"

#include <QDebug>
#include <QPromise>

#include <algorithm>

namespace brivon {

const state::Provider<std::shared_ptr<KnownStations>> knownStationsProvider{
    "knownStations", [](state::Ref& ref) {
        auto known = std::make_shared<KnownStations>(ref.read(preferenceStoreProvider), ref.read(secureStoreProvider));
        known->load();
        const std::weak_ptr<KnownStations> weak = known;
        // The callback holds the list weakly, so registering it does not keep the list alive.
        ref.onDispose([weak] {
            if (auto owned = weak.lock()) owned->dispose();
        });
        return known;
    }};

namespace {

// Two ids conflict only when both are known and differ; a missing one on either side is no
// objection.
bool sameIdOrUnknown(const std::optional<QString>& a, const std::optional<QString>& b) {
    return !a || !b || *a == *b;
}

}  // namespace

KnownStations::KnownStations(std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<SecureStore> secure,
                             QObject* parent)
    : QObject(parent), preferences_(std::move(preferences)), secure_(std::move(secure)) {}

void KnownStations::notify() {
    if (!disposed_) emit changed();
}

// Secure store reads and writes may still finish after this; the flag silences notify and the
// disconnect drops the present listeners.
void KnownStations::dispose() {
    disposed_ = true;
    disconnect(this, &KnownStations::changed, nullptr, nullptr);
}

QFuture<void> KnownStations::load() {
    // Later calls share the first one's future, so the stores are read once.
    if (loaded_) return loading_;
    loaded_ = true;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    loading_ = done->future();
    try {
        if (const std::optional<QString> text = preferences_->text(preferenceKey)) {
            const Json array = decodeJson(text->toUtf8());
            if (!array.is_array()) throw JsonTypeError(QStringLiteral("\"knownStations\" não é uma lista"));
            // Read into a separate list first: one bad element throws before records_ is touched,
            // so a broken text never leaves half a list.
            std::vector<KnownStation> read;
            for (const Json& element : array) read.push_back(KnownStation::fromJson(element));
            records_ = std::move(read);
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << "[station] estações conhecidas ilegíveis; lista vazia:" << error.what();
    }
    // Remembers which codes may lie in the secure store, so that save can remove those whose
    // record has gone.
    for (const KnownStation& record : records_) storedKeys_.insert(record.key());
    readCodes(done);
    return loading_;
}

void KnownStations::readCodes(const std::shared_ptr<QPromise<void>>& done) {
    // Counts the reads still out, shared by their callbacks; the last one to end finishes the
    // load.
    auto waiting = std::make_shared<int>(int(records_.size()));
    auto finish = [this, done] {
        // Listeners hear of the codes before those waiting on the future go on.
        notify();
        done->finish();
    };
    // With no records or no secure store there is nothing to wait for, and the load must still
    // finish.
    if (*waiting == 0 || !secure_) return finish();
    for (const KnownStation& record : records_) {
        // The callback looks its record up again by key, as the list may have changed by the time
        // the read ends.
        const QString key = record.key();
        state::whenFinished(secure_->read(codeKeyOf(key)), this,
                            [this, key, waiting, finish](QFuture<std::optional<QString>> read) {
                                try {
                                    if (const std::optional<QString> code = read.result())
                                        for (KnownStation& record : records_)
                                            if (record.key() == key) record.code = *code;
                                } catch (const std::exception& error) {
                                    qDebug().noquote() << "[station] código guardado ilegível:" << error.what();
                                }
                                // Reached after a failed read too; otherwise one unreadable code
                                // would keep the load from ever finishing.
                                if (--*waiting == 0) finish();
                            });
    }
}

// Looks for the announced id first, then for host and port. An id match needs the same host unless
// anyHost is set; the port may differ either way. The fallback refuses a record whose known id
// differs from the station's, so another station that took over an address is not mistaken for the
// old one. The iterator is good only until records_ changes.
std::vector<KnownStation>::const_iterator KnownStations::match(const FoundStation& station, bool anyHost) const {
    if (station.stationId) {
        const auto byId = std::find_if(records_.begin(), records_.end(),
                                       [&](const KnownStation& r) { return r.stationId == station.stationId; });
        if (byId != records_.end() && (anyHost || byId->host == station.host)) return byId;
    }
    return std::find_if(records_.begin(), records_.end(), [&](const KnownStation& r) {
        return r.key() == station.id() && sameIdOrUnknown(r.stationId, station.stationId);
    });
}

std::optional<KnownStation> KnownStations::find(const FoundStation& station) const {
    const auto it = match(station);
    if (it == records_.end()) return std::nullopt;
    return *it;
}

QFuture<void> KnownStations::remember(const FoundStation& station, const QString& code, std::optional<QString> output) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // Waits until the stored codes are read: a late read would otherwise put the old code over the
    // new one.
    state::whenFinished(load(), this, [this, station, code, output, done](QFuture<void>) {
        // The host may have changed here, so a station that moved from one address to another
        // updates its old record, found by id, instead of gaining a second.
        const auto it = match(station, true);
        // A copy, because the iterator dies when records_ is replaced below.
        const std::optional<KnownStation> matched = it == records_.end() ? std::nullopt : std::optional(*it);
        KnownStation record{
            .name = station.name,
            .host = station.host,
            .port = station.port,
            .code = code,
            .output = output ? output : (matched ? matched->output : std::nullopt),
            .stationId = station.stationId ? station.stationId : (matched ? matched->stationId : std::nullopt)};
        // The newest pairing goes to the front. Both the matched record and any other at the same
        // host and port are dropped, so the address stays unique and its code has one owner.
        std::vector<KnownStation> next{record};
        for (const KnownStation& old : records_)
            if (!(matched && old == *matched) && old.key() != station.id()) next.push_back(old);
        records_ = std::move(next);
        save();
        notify();
        done->finish();
    });
    return done->future();
}

QFuture<void> KnownStations::forget(const KnownStation& record) {
    // Compares host and port alone, so a copy with an outdated name or code still removes its
    // record; save then removes the stored code.
    std::erase_if(records_, [&](const KnownStation& r) { return r.key() == record.key(); });
    save();
    notify();
    return QtFuture::makeReadyFuture();
}

QFuture<void> KnownStations::refresh(const FoundStation& station) {
    const auto it = match(station);
    // An unknown station or an unchanged name ends here, sparing a write and a notification for
    // each repeated sighting.
    if (it == records_.end() || it->name == station.name) return QtFuture::makeReadyFuture();
    KnownStation renamed = *it;
    renamed.name = station.name;
    // match gives a const iterator, so its position is turned into an index to write through.
    records_[std::size_t(it - records_.cbegin())] = std::move(renamed);
    save();
    notify();
    return QtFuture::makeReadyFuture();
}

// Writes the whole list to the preferences, then every code to the secure store. The code writes
// are only started here; their results are looked at as they finish.
void KnownStations::save() {
    Json array = Json::array();
    for (const KnownStation& record : records_) array.push_back(record.toJson());
    try {
        preferences_->setText(preferenceKey, QString::fromUtf8(encodeJson(array)));
    } catch (const PreferenceStoreError&) {
        // Kept by the store until a write succeeds; it logs the failure.
    }
    // Without a secure store the codes live in memory alone.
    if (!secure_) return;
    QSet<QString> keys;
    auto ignoreFailure = [this](QFuture<void> written) {
        try {
            written.waitForFinished();
        } catch (const std::exception& error) {
            // Logged once per object, since each save would repeat the same failure for every
            // record.
            if (!std::exchange(warnedSecure_, true))
                qDebug().noquote() << "[station] códigos de pareamento só na memória:" << error.what();
        }
    };
    for (const KnownStation& record : records_) {
        keys.insert(record.key());
        state::whenFinished(secure_->write(codeKeyOf(record.key()), record.code), this, ignoreFailure);
    }
    // Keys saved before but no longer in the list belong to forgotten or moved stations: with {A,
    // B} stored and {B, C} now, the code of A is removed.
    for (const QString& gone : storedKeys_ - keys)
        state::whenFinished(secure_->remove(codeKeyOf(gone)), this, ignoreFailure);
    storedKeys_ = keys;
}

}  // namespace brivon
