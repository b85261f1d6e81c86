/*
 * Builds an updated settings value from the current one and a set of optional changes; the
 * original stays untouched.
 */
#include "AppSettings.h"

namespace brivon {

AppSettings AppSettings::copyWith(const Changes& changes) const {
    AppSettings next = *this;
    if (changes.analyticsEnabled) next.analyticsEnabled = *changes.analyticsEnabled;
    // Copied as an optional, so a change can replace the name but not clear it.
    if (changes.deviceName) next.deviceName = changes.deviceName;
    if (changes.locale) next.locale = changes.locale;
    if (changes.clearLocale) next.locale.reset();
    if (changes.oscEnabled) next.oscEnabled = *changes.oscEnabled;
    if (changes.oscPort) next.oscPort = *changes.oscPort;
    if (changes.stationEnabled) next.stationEnabled = *changes.stationEnabled;
    if (changes.wirelessMirror) next.wirelessMirror = *changes.wirelessMirror;
    return next;
}

}  // namespace brivon
