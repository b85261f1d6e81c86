#pragma once

#include "l10n/Language.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace brivon {

// The platform as the settings screen and the product API name it.
inline const QString settingsPlatformText = QStringLiteral("linux");

// A byte count as the media library line shows it: "1.00 GB" from 2^30, "1.0 MB" from 2^20,
// else whole "KB".
QString formatLibrarySize(qint64 bytes);

// The OSC port an answer gives: a decimal integer from 1024 to 65535; none for anything else.
std::optional<int> parseOscPort(const std::optional<QString>& answer);

// The language's name in that language ("Português (Brasil)", "English", "Español", "Italiano").
QString nativeLanguageName(Language language);
// The native name of the first supported language that is the system's; "English" when none is.
QString systemLanguageName(const QString& systemLanguageCode);

// "Brivon <version> · linux <operating system>", for "Copy info".
QString copyInfoText(const QString& displayVersion, const QString& operatingSystem);

// The fixed list of OSC addresses, one per line.
extern const QString oscAddressList;

}  // namespace brivon
