#pragma once

#include "state/Provider.h"

#include <QString>

#include <optional>

namespace brivon {

// The application's version and build number as the build recorded them.
struct PackageInfo {
    QString version;
    QString buildNumber;

    // None when the build recorded no version.
    static std::optional<PackageInfo> current();
};

// "1.2.0+45", or "1.2.0" with an empty build number; none without package information.
std::optional<QString> appVersionOf(const std::optional<PackageInfo>& package);

// The package's version text; none when it cannot be read. Never throws.
std::optional<QString> readAppVersion();

// The version as screens show it: "1.2.0 (45)", "1.2.0" with an empty build number, empty
// without package information.
QString displayVersionOf(const std::optional<PackageInfo>& package);

// displayVersionOf the package, read once per engine.
extern const state::Provider<QString> appVersionProvider;

// The version text the main engine's start-up read before its root view ran, given to its
// container and never changed; none in other engines and when it could not be read. (Screens
// show the version in a form of their own.)
extern const state::Provider<std::optional<QString>> startupAppVersionProvider;

}  // namespace brivon
