#pragma once

#include "state/Provider.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace brivon {

// A preference that cannot be read as the type asked for, or a store that cannot be written.
class PreferenceStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OneShotTimers;
class PendingTimer;

// The application's key-value preferences, in an INI file that QSettings reads (and the host reads
// through QSettings too). Every key is kept under one prefix. The file is written whole beside
// itself and renamed over the old one, so a failed write leaves the old file as it was. Only a
// regular file is read or replaced: a FIFO or a device there reads as no keys, and a change is
// then kept unwritten, as on a disk that refuses it.
class PreferenceStore {
public:
    static inline const QString keyPrefix = QStringLiteral("preferences/");
    // While changes wait unwritten they are tried again this often, as the project's autosave is.
    static constexpr std::chrono::milliseconds retryDelay{5000};
    // Puts the whole file's bytes at the path, or throws; fileops::writeAtomically unless given.
    using Writer = std::function<void(const QString& path, const QByteArray& bytes)>;

    // The user's store: "Brivon/Brivon.ini" in the configuration folder, tried again only with
    // the next change and when it goes.
    PreferenceStore();
    // A store kept in the given file (INI format); with `timers`, changes that could not be
    // written are tried again every retryDelay until they are.
    explicit PreferenceStore(const QString& filePath, std::shared_ptr<OneShotTimers> timers = nullptr, Writer writer = {});
    // Tries once more to write what waits.
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // "Brivon/Brivon.ini" in the user's configuration folder.
    static QString userFilePath();

    QString filePath() const { return path_; }

    bool contains(const QString& key) const;
    std::optional<QString> text(const QString& key) const;
    std::optional<bool> flag(const QString& key) const;
    std::optional<int> integer(const QString& key) const;

    // Each change reaches the file before it returns, or throws. A change that could not be
    // written still holds for this store and goes to the file with the next write: the next
    // change's, a retry's, or writeWaiting()'s. The first failure after a good write is logged,
    // the ones that follow are not.
    void setText(const QString& key, const QString& value);
    void setFlag(const QString& key, bool value);
    void setInteger(const QString& key, int value);
    void remove(const QString& key);

    // Changes that could not be written yet.
    bool hasUnsavedChanges() const { return !unsaved_.isEmpty(); }

    // Writes the changes that wait, if any, now (as the app closes); false when they still
    // cannot be written.
    bool writeWaiting();

private:
    QVariant raw(const QString& key) const;
    void change(const QString& key, std::optional<QVariant> value);
    void commit();
    void retryLater();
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
    Writer writer_;
    std::shared_ptr<OneShotTimers> timers_;
    // The next try while changes wait; the one that fired last is kept until then, so that no
    // timer is destroyed from inside its own callback.
    std::unique_ptr<PendingTimer> retry_;
    std::unique_ptr<PendingTimer> fired_;
};

// The one preference store of a UI engine, tried again on oneShotTimersProvider's timers.
extern const state::Provider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider;

}  // namespace brivon
