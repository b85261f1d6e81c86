/*
 * Keeps the settings state, the preference store and the hook owners in step. build() hands out
 * the defaults and queues load(), which applies the stored values and then finishes loaded_.
 * Setters update the state, call the setting's hook if it has one, and write the store last. The
 * pairing code takes a separate path through the secure store, with a copy in memory once that
 * store proves unavailable.
 */
#include "SettingsNotifier.h"

#include "analytics/Analytics.h"
#include "state/WhenFinished.h"
#include "storage/SecureStore.h"

#include <QDebug>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QSysInfo>

namespace brivon {

const state::NotifierProvider<SettingsNotifier> settingsProvider{"settings"};

const state::Provider<std::function<QString()>> stationCodeSourceProvider{"stationCodeSource", [](state::Ref&) {
    // bounded(9000) gives 0 to 8999, so the sum runs from 1000 to 9999: four digits with no
    // leading zero, the length stationCode() checks for.
    return std::function<QString()>([] { return QString::number(1000 + QRandomGenerator::system()->bounded(9000)); });
}};

namespace {
const QString localeKey = QStringLiteral("locale");
const QString wirelessMirrorKey = QStringLiteral("wirelessMirror");
const QString deviceNameKey = QStringLiteral("deviceName");
const QString stationEnabledKey = QStringLiteral("stationEnabled");
const QString oscEnabledKey = QStringLiteral("oscEnabled");
const QString oscPortKey = QStringLiteral("oscPort");
const QString analyticsEnabledKey = QStringLiteral("analyticsEnabled");
}  // namespace

SettingsNotifier::SettingsNotifier() {
    loaded_->start();
}

SettingsNotifier::~SettingsNotifier() {
    // A load that never ran still finishes, so nobody waits forever.
    if (!loaded_->future().isFinished()) loaded_->finish();
}

AppSettings SettingsNotifier::build(state::Ref&) {
    // load() is queued because it goes through state() and setState(), which need the value this
    // method is about to return. Hooks installed before the event loop gets to it take part in the
    // load.
    QMetaObject::invokeMethod(&context_, [this] { load(); }, Qt::QueuedConnection);
    return AppSettings{};
}

PreferenceStore& SettingsNotifier::store() const {
    return *ref().read(preferenceStoreProvider);
}

void SettingsNotifier::load() {
    try {
        PreferenceStore& preferences = store();
        if (auto locale = preferences.text(localeKey); locale && !locale->isEmpty())
            if (auto language = languageOfLocale(*locale)) update({.locale = language});
        // Read here but applied as the last step, so an error in between leaves the mirror at its
        // default and its hook uncalled.
        const bool mirror = preferences.flag(wirelessMirrorKey).value_or(false);
        if (auto name = preferences.text(deviceNameKey); name && !name->isEmpty()) update({.deviceName = name});

        const bool station = preferences.flag(stationEnabledKey).value_or(false);
        update({.stationEnabled = station});
        // The station and OSC hooks hear from the load only when the stored value is on; the
        // mirror hook below is called with either value.
        if (station && onStationChanged_) onStationChanged_(true);

        const bool osc = preferences.flag(oscEnabledKey).value_or(false);
        const int port = preferences.integer(oscPortKey).value_or(AppSettings::defaultOscPort);
        update({.oscEnabled = osc, .oscPort = port});
        if (osc && onOscChanged_) onOscChanged_(true, port);

        // A missing key counts as allowed, the same default analyticsAllowed() uses, so only a
        // stored refusal has to reach the analytics object.
        const bool analytics = preferences.flag(analyticsEnabledKey).value_or(true);
        update({.analyticsEnabled = analytics});
        if (!analytics) ref().read(analyticsProvider)->setEnabled(false);

        update({.wirelessMirror = mirror});
        if (onWirelessMirrorChanged_) onWirelessMirrorChanged_(mirror);
    } catch (const std::exception& error) {
        // The steps done stay applied; the rest keep their defaults.
        qDebug().noquote() << "[settings] leitura das preferências interrompida:" << error.what();
    }
    loaded_->finish();
}

QString SettingsNotifier::deviceName() const {
    const QString name = state().deviceName.value_or(QString()).trimmed();
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

void SettingsNotifier::setLocale(std::optional<Language> locale) {
    update(locale ? AppSettings::Changes{.locale = locale} : AppSettings::Changes{.clearLocale = true});
    if (locale)
        store().setText(localeKey, languageCode(*locale));
    else
        store().remove(localeKey);
}

// A blank name is stored as an empty string; load() skips it and deviceName() falls back to the
// host name.
void SettingsNotifier::setDeviceName(const QString& name) {
    const QString trimmed = name.trimmed();
    update({.deviceName = trimmed});
    store().setText(deviceNameKey, trimmed);
}

// The write comes last and may throw PreferenceStoreError. By then the state and the hook already
// have the new value, and the store keeps it for its next write, so nothing is rolled back.
void SettingsNotifier::setStationEnabled(bool enabled) {
    update({.stationEnabled = enabled});
    if (onStationChanged_) onStationChanged_(enabled);
    store().setFlag(stationEnabledKey, enabled);
}

void SettingsNotifier::setOsc(std::optional<bool> enabled, std::optional<int> port) {
    update({.oscEnabled = enabled, .oscPort = port});
    // The hook and the store take the merged state, since either argument may be none. With OSC
    // off at port 9000, setOsc(true, none) calls the hook with true and 9000 and writes both keys.
    const AppSettings& now = state();
    const bool nowEnabled = now.oscEnabled;
    const int nowPort = now.oscPort;
    if (onOscChanged_) onOscChanged_(nowEnabled, nowPort);
    store().setFlag(oscEnabledKey, nowEnabled);
    store().setInteger(oscPortKey, nowPort);
}

void SettingsNotifier::setAnalytics(bool enabled) {
    update({.analyticsEnabled = enabled});
    ref().read(analyticsProvider)->setEnabled(enabled);
    store().setFlag(analyticsEnabledKey, enabled);
}

void SettingsNotifier::setWirelessMirror(bool mirror) {
    update({.wirelessMirror = mirror});
    if (onWirelessMirrorChanged_) onWirelessMirrorChanged_(mirror);
    store().setFlag(wirelessMirrorKey, mirror);
}

bool SettingsNotifier::analyticsAllowed(const PreferenceStore& store) {
    try {
        return store.flag(analyticsEnabledKey).value_or(true);
    } catch (const std::exception&) {
        return true;
    }
}

QString SettingsNotifier::drawStationCode() const {
    return ref().read(stationCodeSourceProvider)();
}

void SettingsNotifier::keepCodeForThisRun(const QString& code) {
    // Logged once: from the first call on, runOnlyStationCode_ stays set.
    if (!runOnlyStationCode_)
        qDebug().noquote() << "[settings] cofre seguro indisponível; o código de pareamento vale só nesta execução";
    runOnlyStationCode_ = code;
}

QFuture<QString> SettingsNotifier::stationCode(bool renew) {
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> result = promise->future();
    auto succeed = [promise](const QString& code) {
        promise->addResult(code);
        promise->finish();
    };
    auto fail = [promise](std::exception_ptr error) {
        promise->setException(error);
        promise->finish();
    };

    // Once a code is held for this run, the secure store is not asked again; a renewal just
    // replaces the code in memory.
    if (runOnlyStationCode_) {
        if (renew) runOnlyStationCode_ = drawStationCode();
        succeed(*runOnlyStationCode_);
        return result;
    }

    std::shared_ptr<SecureStore> secure = ref().read(secureStoreProvider);
    // The caller gets the code only after the write has ended, so a failed write reaches it as an
    // error and not as a code. An unavailable store is the exception: the code is then held in
    // memory and still succeeds.
    auto storeNewCode = [this, secure, succeed, fail] {
        const QString code = drawStationCode();
        state::whenFinished(secure->write(stationCodeKey, code), &context_, [this, code, succeed, fail](QFuture<void> written) {
            try {
                written.waitForFinished();
            } catch (const SecureStoreUnavailable&) {
                keepCodeForThisRun(code);
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            succeed(code);
        });
    };
    if (renew) {
        storeNewCode();
        return result;
    }
    state::whenFinished(secure->read(stationCodeKey), &context_,
                        [this, storeNewCode, succeed, fail](QFuture<std::optional<QString>> read) {
                            std::optional<QString> stored;
                            try {
                                stored = read.result();
                            } catch (const SecureStoreUnavailable&) {
                                // Two calls may both be waiting on a read when the store turns out
                                // unavailable. The second finds the first one's code here and
                                // keeps it, so both callers get the same digits.
                                keepCodeForThisRun(runOnlyStationCode_.value_or(drawStationCode()));
                                succeed(*runOnlyStationCode_);
                                return;
                            } catch (...) {
                                fail(std::current_exception());
                                return;
                            }
                            // Only the length is checked; an absent code or one such as "123" is
                            // replaced by a fresh draw.
                            if (stored && stored->size() == 4)
                                succeed(*stored);
                            else
                                storeNewCode();
                        });
    return result;
}

}  // namespace brivon
