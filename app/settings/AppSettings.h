#pragma once

#include "l10n/Language.h"

#include <QString>

#include <optional>

namespace brivon {

// The user's preferences. A value: changes build a new one with copyWith.
struct AppSettings {
    static constexpr int defaultOscPort = 12345;

    bool analyticsEnabled = true;
    bool oscEnabled = false;
    int oscPort = defaultOscPort;
    bool stationEnabled = false;
    // As last entered, trimmed; none until the user names the device.
    std::optional<QString> deviceName;
    // None follows the system language.
    std::optional<Language> locale;
    // While on, the host is asked not to use external displays for outputs.
    bool wirelessMirror = false;

    // Absent values keep the current ones; clearLocale wins over a locale given with it.
    struct Changes {
        std::optional<bool> analyticsEnabled;
        bool clearLocale = false;
        std::optional<QString> deviceName;
        std::optional<Language> locale;
        std::optional<bool> oscEnabled;
        std::optional<int> oscPort;
        std::optional<bool> stationEnabled;
        std::optional<bool> wirelessMirror;
    };
    AppSettings copyWith(const Changes& changes) const;

    bool operator==(const AppSettings&) const = default;
};

}  // namespace brivon
