/*
 * Reads one flag through a new store object, answering true when it is unset or the store throws.
 */
#include "NativeOutputPreference.h"

#include "settings/PreferenceStore.h"

namespace brivon::host {

bool nativeOutputPreference() {
    try {
        return PreferenceStore().flag(QStringLiteral("nativeOutput")).value_or(true);
    } catch (const PreferenceStoreError&) {
        return true;
    }
}

}  // namespace brivon::host
