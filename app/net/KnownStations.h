#pragma once

#include "FoundStation.h"
#include "KnownStation.h"
#include "state/Provider.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace brivon {

class PreferenceStore;
class SecureStore;

// The stations this device paired with, most recently remembered first. The records live in the
// preference "knownStations", their pairing codes in the secure store (never in the preference).
// Emits `changed` after a load and after every change; never after dispose.
class KnownStations : public QObject {
    Q_OBJECT

public:
    static inline const QString preferenceKey = QStringLiteral("knownStations");

    KnownStations(std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<SecureStore> secure,
                  QObject* parent = nullptr);

    // The secure-store key of a record's code.
    static QString codeKeyOf(const QString& recordKey) { return QStringLiteral("station.code.") + recordKey; }

    // Reads the records and their codes; only the first call does so, later ones give its future.
    QFuture<void> load();
    bool isLoaded() const { return loaded_; }
    std::vector<KnownStation> all() const { return records_; }
    // The record of that very station at the host it was remembered at: the one with its
    // announced id there (on any port), else the one at exactly its host and port (unless that
    // record belongs to a station with another id). Never by name, and never at another host: the
    // id is public, so anyone can announce it; a record moves only by `remember`.
    std::optional<KnownStation> find(const FoundStation& station) const;
    // Puts the station first with this code, in place of the record of its id wherever that was;
    // the output given, else the one it had. Only after a pairing with this code succeeded there.
    QFuture<void> remember(const FoundStation& station, const QString& code,
                           std::optional<QString> output = std::nullopt);
    QFuture<void> forget(const KnownStation& record);
    // Takes the station's current name into the record of that station (see find).
    QFuture<void> refresh(const FoundStation& station);
    void dispose();

signals:
    void changed();

private:
    void readCodes(const std::shared_ptr<QPromise<void>>& done);
    void save();
    void notify();
    // The record find gives, or with `anyHost` the one of the station's id wherever it was.
    std::vector<KnownStation>::const_iterator match(const FoundStation& station, bool anyHost = false) const;

    std::shared_ptr<PreferenceStore> preferences_;
    std::shared_ptr<SecureStore> secure_;
    std::vector<KnownStation> records_;
    // Keys whose codes the secure store holds (or held when the list was read).
    QSet<QString> storedKeys_;
    bool loaded_ = false;
    QFuture<void> loading_;
    bool disposed_ = false;
    bool warnedSecure_ = false;
};

extern const state::Provider<std::shared_ptr<KnownStations>> knownStationsProvider;

}  // namespace brivon
