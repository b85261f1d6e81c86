#pragma once

#include "Language.h"

#include <QString>

// Texts that are the same in every language and stand outside the message catalogue.
namespace brivon::fixedTexts {

inline const QString productName = QStringLiteral("Brivon");
// The first output's default name, also given to the single output of a scene without outputs.
inline const QString firstOutputName = QStringLiteral("Saída 1");
// The name the scene reader gives an alignment snapshot without a name.
inline const QString unnamedAlignment = QStringLiteral("Alinhamento");
inline const QString oscHeader = QStringLiteral("OSC");
inline const QString blackout = QStringLiteral("BLACKOUT");

// Each language's name in its own language.
QString languageName(Language language);

}  // namespace brivon::fixedTexts
