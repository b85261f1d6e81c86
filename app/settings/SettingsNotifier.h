#pragma once

#include "AppSettings.h"
#include "PreferenceStore.h"
#include "state/Notifier.h"
#include "state/Provider.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace brivon {

// The one writer of the user's preferences. It starts with the defaults and then applies the
// stored values one by one; setters change the state and call their hook before they write the
// store, so watchers and hook owners see a change at once.
class SettingsNotifier : public state::Notifier<AppSettings> {
public:
    static inline const QString stationCodeKey = QStringLiteral("stationCode");

    SettingsNotifier();
    ~SettingsNotifier() override;

    // Each hook has one owner, who replaces it by setting it again; an owner that installs its
    // hook after the load applies the current setting itself.
    void setOnStationChanged(std::function<void(bool enabled)> hook) { onStationChanged_ = std::move(hook); }
    void setOnOscChanged(std::function<void(bool enabled, int port)> hook) { onOscChanged_ = std::move(hook); }
    void setOnWirelessMirrorChanged(std::function<void(bool mirror)> hook) { onWirelessMirrorChanged_ = std::move(hook); }

    // The trimmed device name, or the computer's host name when it is none or blank.
    QString deviceName() const;

    void setLocale(std::optional<Language> locale);
    void setDeviceName(const QString& name);
    void setStationEnabled(bool enabled);
    void setOsc(std::optional<bool> enabled, std::optional<int> port);
    void setAnalytics(bool enabled);
    void setWirelessMirror(bool mirror);

    // The station's 4-digit pairing code, drawn once and kept in the secure store; `renew`
    // draws a new one. Without a secure store the code is kept for this run only.
    QFuture<QString> stationCode(bool renew = false);

    // Finishes once the stored preferences have been applied (or the load stopped at an error).
    QFuture<void> loaded() const { return loaded_->future(); }

    // The stored usage-statistics choice: true when absent or when the store cannot be read.
    static bool analyticsAllowed(const PreferenceStore& store);

protected:
    AppSettings build(state::Ref& ref) override;

private:
    void load();
    void update(const AppSettings::Changes& changes) { setState(state().copyWith(changes)); }
    PreferenceStore& store() const;
    QString drawStationCode() const;
    void keepCodeForThisRun(const QString& code);

    std::function<void(bool)> onStationChanged_;
    std::function<void(bool, int)> onOscChanged_;
    std::function<void(bool)> onWirelessMirrorChanged_;
    std::shared_ptr<QPromise<void>> loaded_ = std::make_shared<QPromise<void>>();
    std::optional<QString> runOnlyStationCode_;
    // Owns queued calls and secure-store callbacks, so none outlives the notifier.
    QObject context_;
};

extern const state::NotifierProvider<SettingsNotifier> settingsProvider;

// Draws one pairing code, "1000" to "9999"; the system's random source unless overridden.
extern const state::Provider<std::function<QString()>> stationCodeSourceProvider;

}  // namespace brivon
