/*
 * Holds the fixed texts of the settings page and the small conversions between values and what the
 * user reads or types. The functions keep no state, and the system's language name is found
 * through the same table of native names as the others.
 */
#include "SettingsTexts.h"

#include "l10n/FixedTexts.h"

namespace brivon {

const QString oscAddressList = QStringLiteral(
    "/brivon/play · /brivon/pause · /brivon/toggle · /brivon/stop\n"
    "/brivon/go · /brivon/back · /brivon/seek <s> · /brivon/scene <n|nome>\n"
    "/brivon/master <0..1> · /brivon/fade <0..1> [s]\n"
    "/brivon/blackout <0|1> · /brivon/testpattern <0|1>\n"
    "/brivon/layer/<n|nome>/opacity <0..1> · /visible <0|1>\n"
    "/brivon/layer/<n|nome>/x · /y · /scale · /rotation <v>\n"
    "/ravavo/play · /ravavo/pause · /ravavo/rewind\n"
    "/ravavo/mapping/<n>/visible · /opacity · /ravavo/paint/<n>/opacity");

QString formatLibrarySize(qint64 bytes) {
    constexpr double kib = 1024.0;
    constexpr double mib = kib * 1024.0;
    constexpr double gib = mib * 1024.0;
    // The unit is picked from the raw byte count before rounding: 1,572,864 bytes give "1.5 MB",
    // 300 bytes give "0 KB", and one byte short of 2^20 still reads "1024 KB".
    if (bytes >= static_cast<qint64>(gib)) return QString::number(static_cast<double>(bytes) / gib, 'f', 2) + QStringLiteral(" GB");
    if (bytes < static_cast<qint64>(mib)) return QString::number(static_cast<double>(bytes) / kib, 'f', 0) + QStringLiteral(" KB");
    return QString::number(static_cast<double>(bytes) / mib, 'f', 1) + QStringLiteral(" MB");
}

std::optional<int> parseOscPort(const std::optional<QString>& answer) {
    if (!answer) return std::nullopt;
    bool ok = false;
    // Surrounding blanks are dropped, so " 9000 " gives 9000; text, fractions and numbers too
    // large for an int clear ok.
    const int port = answer->trimmed().toInt(&ok, 10);
    if (!ok || port < 1024 || port > 65535) return std::nullopt;
    return port;
}

QString nativeLanguageName(Language language) {
    switch (language) {
        case Language::pt: return QStringLiteral("Português (Brasil)");
        case Language::en: return QStringLiteral("English");
        case Language::es: return QStringLiteral("Español");
        case Language::it: return QStringLiteral("Italiano");
    }
    // Reached only by a value without a case above.
    return languageCode(language);
}

QString systemLanguageName(const QString& systemLanguageCode) {
    // The codes must be equal as whole strings; a longer regional form is not cut down to match.
    for (Language language : supportedLanguages)
        if (languageCode(language) == systemLanguageCode) return nativeLanguageName(language);
    return nativeLanguageName(Language::en);
}

QString copyInfoText(const QString& displayVersion, const QString& operatingSystem) {
    return fixedTexts::productName + u' ' + displayVersion + QStringLiteral(" · ") + settingsPlatformText + u' ' + operatingSystem;
}

}  // namespace brivon
