#pragma once

#include "state/Provider.h"

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace brivon {

// A preference that cannot be read as the type asked for, or a store that cannot be written.
class PreferenceStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The application's key-value preferences (QSettings). Every key is kept under one prefix, which
// the host uses too when it reads its own keys from the same file.
class PreferenceStore {
public:
    static inline const QString keyPrefix = QStringLiteral("preferences/");

    // The user's store: "Brivon/Brivon.conf" in the configuration folder.
    PreferenceStore();
    // A store kept in the given file (INI format).
    explicit PreferenceStore(const QString& filePath);

    QString filePath() const { return settings_->fileName(); }

    bool contains(const QString& key) const;
    std::optional<QString> text(const QString& key) const;
    std::optional<bool> flag(const QString& key) const;
    std::optional<int> integer(const QString& key) const;

    // Each write reaches the file before it returns, or throws.
    void setText(const QString& key, const QString& value);
    void setFlag(const QString& key, bool value);
    void setInteger(const QString& key, int value);
    void remove(const QString& key);

private:
    QVariant raw(const QString& key) const;
    void write(const QString& key, const QVariant& value);
    void commit();

    std::unique_ptr<QSettings> settings_;
};

// The one preference store of a UI engine.
extern const state::Provider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider;

}  // namespace brivon
