/*
 * Builds the application's version texts from the version and build number compiled in, one form
 * for display and one joined with a plus sign. Missing data or an exception gives an empty text or
 * none, so callers need no error handling.
 */
#include "AppVersion.h"

namespace brivon {

const state::Provider<std::optional<QString>> startupAppVersionProvider{
    "startupAppVersion", [](state::Ref&) { return std::optional<QString>(); }};

const state::Provider<QString> appVersionProvider{"appVersion", [](state::Ref&) {
    try {
        return displayVersionOf(PackageInfo::current());
    } catch (...) {
        return QString();
    }
}};

// Version "2.1" with build "37" gives "2.1 (37)", and without a build number "2.1".
QString displayVersionOf(const std::optional<PackageInfo>& package) {
    if (!package) return {};
    if (package->buildNumber.isEmpty()) return package->version;
    return package->version + QStringLiteral(" (") + package->buildNumber + u')';
}

std::optional<PackageInfo> PackageInfo::current() {
    const QString version = QStringLiteral(BRIVON_VERSION);
    // An empty version counts as no package, even if a build number is set.
    if (version.isEmpty()) return std::nullopt;
    return PackageInfo{version, QStringLiteral(BRIVON_BUILD_NUMBER)};
}

// The same "2.1" and "37" give "2.1+37" here.
std::optional<QString> appVersionOf(const std::optional<PackageInfo>& package) {
    if (!package) return std::nullopt;
    if (package->buildNumber.isEmpty()) return package->version;
    return package->version + u'+' + package->buildNumber;
}

std::optional<QString> readAppVersion() {
    try {
        return appVersionOf(PackageInfo::current());
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace brivon
