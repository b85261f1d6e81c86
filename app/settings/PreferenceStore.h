#pragma once

#include "state/Provider.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>

namespace brivon {

// A preference that cannot be read as the type asked for, or a store that cannot be written.
class PreferenceStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The application's key-value preferences, in an INI file that QSettings reads (and the host reads
// through QSettings too). Every key is kept under one prefix. The file is written whole beside
// itself and renamed over the old one, so a failed write leaves the old file as it was.
class PreferenceStore {
public:
    static inline const QString keyPrefix = QStringLiteral("preferences/");

    // The user's store: "Brivon/Brivon.ini" in the configuration folder.
    PreferenceStore();
    // A store kept in the given file (INI format).
    explicit PreferenceStore(const QString& filePath);

    QString filePath() const { return path_; }

    bool contains(const QString& key) const;
    std::optional<QString> text(const QString& key) const;
    std::optional<bool> flag(const QString& key) const;
    std::optional<int> integer(const QString& key) const;

    // Each change reaches the file before it returns, or throws. A change that could not be
    // written still holds for this store and goes to the file with the next write; the first
    // failure after a good write is logged, the ones that follow are not.
    void setText(const QString& key, const QString& value);
    void setFlag(const QString& key, bool value);
    void setInteger(const QString& key, int value);
    void remove(const QString& key);

    // Changes that could not be written yet.
    bool hasUnsavedChanges() const { return !unsaved_.isEmpty(); }

private:
    QVariant raw(const QString& key) const;
    void change(const QString& key, std::optional<QVariant> value);
    void commit();
    // The file's keys as last read or written, read again when someone else changed the file.
    const QMap<QString, QVariant>& onDisk() const;

    QString path_;
    // What the store last read or wrote, and the file it came from (device, inode, size, times).
    mutable QMap<QString, QVariant> disk_;
    mutable QByteArray diskSignature_;
    mutable bool diskKnown_ = false;
    // Changes not yet on the disk: a value, or none for a removed key.
    QMap<QString, std::optional<QVariant>> unsaved_;
    bool failing_ = false;
};

// The one preference store of a UI engine.
extern const state::Provider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider;

}  // namespace brivon
